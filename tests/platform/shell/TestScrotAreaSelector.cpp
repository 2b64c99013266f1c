// The area selection through the real scrot on the test display: a drag gives a PNG of the
// dragged size, Escape and an abandoned selection are cancels, and the private temporary
// folder is gone afterwards, also under a runtime folder whose name scrot would otherwise
// read as a pattern. Stand-in tools show the fixed argument list, how a missing tool, a
// crash and a refusal are reported, and that a passing grab by another client is waited out.

#include "platform/linux/ScrotAreaSelector.h"
#include "support/EnvOverride.h"
#include "support/X11TestKeys.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include <xcb/xcb.h>

#include <cstdlib>
#include <future>

using namespace razu;
using platform::ScrotAreaSelector;
using Outcome = AreaSelection::Outcome;

using razu::test::pointerTaken;

namespace {

// An executable shell script standing in for the tool; $f is the file it is to write, read
// back from scrot's pattern (doubled "%" and "$").
QString script(const QTemporaryDir& dir, const QString& name, const QByteArray& body) {
    const QString path = dir.filePath(name);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write("#!/bin/sh\nf=$(printf '%s' \"$4\" | sed 's/%%/%/g; s/[$][$]/$/g')\n" + body);
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

QStringList leftovers(const QString& runtime) {
    return QDir(runtime).entryList({QStringLiteral("brisquel-snap-*")},
                                   QDir::AllEntries | QDir::Hidden);
}

} // namespace

class TestScrotAreaSelector : public QObject {
    Q_OBJECT
private slots:
    void init() {
        // A runtime folder whose name holds both of scrot's pattern characters.
        runtimeParent_ = std::make_unique<QTemporaryDir>();
        runtime_ = runtimeParent_->filePath(QStringLiteral("run%d$HOME"));
        QVERIFY(QDir().mkpath(runtime_));
        env_ =
            std::make_unique<test::EnvOverride>("XDG_RUNTIME_DIR", runtime_.toUtf8().constData());
    }
    void cleanup() {
        env_.reset();
        runtimeParent_.reset();
    }

    void aDragGivesThePNG() {
        ScrotAreaSelector selector;
        std::atomic<bool> abandon{false};
        auto outcome = std::async(std::launch::async, [&] { return selector.select(abandon); });
        QTRY_VERIFY_WITH_TIMEOUT(pointerTaken(), 10000);
        test::xdotool({QStringLiteral("mousemove"), QStringLiteral("100"), QStringLiteral("100"),
                       QStringLiteral("mousedown"), QStringLiteral("1"),
                       QStringLiteral("mousemove"), QStringLiteral("200"), QStringLiteral("180"),
                       QStringLiteral("mousemove"), QStringLiteral("260"), QStringLiteral("240"),
                       QStringLiteral("mouseup"), QStringLiteral("1")});
        const Outcome result = outcome.get();
        const auto* png = std::get_if<QByteArray>(&result);
        QVERIFY(png);
        const QImage image = QImage::fromData(*png, "PNG");
        QCOMPARE(image.size(), QSize(160, 140));
        QCOMPARE(leftovers(runtime_), QStringList());
    }

    void escapeCancels() {
        ScrotAreaSelector selector;
        std::atomic<bool> abandon{false};
        auto outcome = std::async(std::launch::async, [&] { return selector.select(abandon); });
        QTRY_VERIFY_WITH_TIMEOUT(pointerTaken(), 10000);
        test::xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
        QCOMPARE(outcome.get(), Outcome(AreaSelection::Cancelled{}));
        QCOMPARE(leftovers(runtime_), QStringList());
    }

    void anAbandonedSelectionStopsTheTool() {
        ScrotAreaSelector selector;
        std::atomic<bool> abandon{false};
        auto outcome = std::async(std::launch::async, [&] { return selector.select(abandon); });
        QTRY_VERIFY_WITH_TIMEOUT(pointerTaken(), 10000);
        abandon = true;
        QCOMPARE(outcome.get(), Outcome(AreaSelection::Cancelled{}));
        QTRY_VERIFY(!pointerTaken());
        QCOMPARE(leftovers(runtime_), QStringList());
    }

    void runsTheToolWithAFixedArgumentList() {
        QTemporaryDir tools;
        const QString record = tools.filePath(QStringLiteral("arguments"));
        // Records its arguments and the mode of the folder it is to write into, then writes.
        const QString tool =
            script(tools, QStringLiteral("scrot"),
                   "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + record.toUtf8() +
                       "'\nstat -c %a \"$(dirname \"$f\")\" >> '" + record.toUtf8() +
                       "'\nprintf 'png-bytes' > \"$f\"\n");
        ScrotAreaSelector selector(tool);
        std::atomic<bool> abandon{false};
        QCOMPARE(selector.select(abandon), Outcome(QByteArray("png-bytes")));

        QFile file(record);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
        QCOMPARE(lines.mid(0, 3), (QStringList{QStringLiteral("--select"),
                                               QStringLiteral("--silent"), QStringLiteral("--")}));
        // The file name as scrot reads it: the runtime folder's pattern characters doubled.
        QVERIFY2(lines[3].startsWith(ScrotAreaSelector::escapeFileName(runtime_) +
                                     QStringLiteral("/brisquel-snap-")),
                 qPrintable(lines[3]));
        QVERIFY(
            QRegularExpression(QStringLiteral("/brisquel-snap-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-"
                                              "[0-9A-F]{4}-[0-9A-F]{12}\\.png$"))
                .match(lines[3])
                .hasMatch());
        QCOMPARE(lines[4], QStringLiteral("700"));
        QCOMPARE(leftovers(runtime_), QStringList());
    }

    void reportsWhatWentWrong_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<Outcome>("expected");
        QTest::newRow("a crash") << QByteArray("kill -SEGV $$\n")
                                 << Outcome(AreaSelection::Failed{QStringLiteral("scrot crashed")});
        QTest::newRow("a refusal")
            << QByteArray("echo \"scrot: couldn't grab pointer\" >&2\nexit 1\n")
            << Outcome(AreaSelection::Failed{QStringLiteral("scrot: couldn't grab pointer")});
        QTest::newRow("its own abort") << QByteArray("echo 'scrot: Key was pressed, aborting shot' "
                                                     ">&2\nexit 1\n")
                                       << Outcome(AreaSelection::Cancelled{});
        QTest::newRow("an empty file")
            << QByteArray(": > \"$f\"\n") << Outcome(AreaSelection::Cancelled{});
    }
    void reportsWhatWentWrong() {
        QFETCH(QByteArray, body);
        QFETCH(Outcome, expected);
        QTemporaryDir tools;
        ScrotAreaSelector selector(script(tools, QStringLiteral("scrot"), body));
        std::atomic<bool> abandon{false};
        QCOMPARE(selector.select(abandon), expected);
        QCOMPARE(leftovers(runtime_), QStringList());
    }

    // Another client holding the pointer as the tool starts (here twice) is waited out; a
    // selection abandoned meanwhile is a cancel, not the refusal.
    void aPassingGrabIsWaitedOut() {
        QTemporaryDir tools;
        const QByteArray count = tools.filePath(QStringLiteral("runs")).toUtf8();
        const QString tool =
            script(tools, QStringLiteral("scrot"),
                   "echo x >> '" + count + "'\nif [ $(wc -l < '" + count +
                       "') -le 2 ]; then echo \"scrot: couldn't grab pointer\" >&2; exit 1; "
                       "fi\nprintf 'png-bytes' > \"$f\"\n");
        ScrotAreaSelector selector(tool);
        std::atomic<bool> abandon{false};
        QCOMPARE(selector.select(abandon), Outcome(QByteArray("png-bytes")));
        QFile runs(QString::fromUtf8(count));
        QVERIFY(runs.open(QIODevice::ReadOnly));
        QCOMPARE(runs.readAll().count('\n'), 3);
        QCOMPARE(leftovers(runtime_), QStringList());

        ScrotAreaSelector refused(script(tools, QStringLiteral("refusing"),
                                         "echo \"scrot: couldn't grab keyboard\" >&2\nexit 1\n"));
        auto outcome = std::async(std::launch::async, [&] { return refused.select(abandon); });
        QTest::qWait(200);
        abandon = true;
        QCOMPARE(outcome.get(), Outcome(AreaSelection::Cancelled{}));
        QCOMPARE(leftovers(runtime_), QStringList());
    }

    void aMissingToolOrSessionIsReported() {
        std::atomic<bool> abandon{false};
        ScrotAreaSelector missing(QStringLiteral("/nonexistent/scrot"));
        QCOMPARE(missing.select(abandon), Outcome(AreaSelection::Failed{QStringLiteral(
                                              "scrot could not be started: it is not installed")}));
        ScrotAreaSelector notOnPath(QStringLiteral("brisquel-no-such-tool"));
        QVERIFY(std::holds_alternative<AreaSelection::Failed>(notOnPath.select(abandon)));

        test::EnvOverride wayland("WAYLAND_DISPLAY", "wayland-0");
        ScrotAreaSelector selector;
        QCOMPARE(selector.select(abandon),
                 Outcome(AreaSelection::Failed{QStringLiteral(
                     "Area snaps need an X11 session — this is a Wayland session")}));
        QCOMPARE(leftovers(runtime_), QStringList());
    }

private:
    std::unique_ptr<QTemporaryDir> runtimeParent_;
    QString runtime_;
    std::unique_ptr<test::EnvOverride> env_;
};

QTEST_GUILESS_MAIN(TestScrotAreaSelector)
#include "TestScrotAreaSelector.moc"
