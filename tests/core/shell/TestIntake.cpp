// The intake's pure rules: dropped or served files and texts turned into captures (types
// from the extension, folders and links, blank texts, todo lists, the size cap), the voice
// note's parts, and the opted-in capture context.

#include "core/shell/Intake.h"
#include "core/shell/IntakeContext.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace razu;
using Captures = QList<Intake::Capture>;
using OptBytes = std::optional<QByteArray>;

Q_DECLARE_METATYPE(Captures)
Q_DECLARE_METATYPE(OptBytes)

namespace {

// Every fixture file holds its own name, so a capture shows which file it read.
QByteArray content(const QString& name) {
    return "content of " + name.toUtf8();
}

Intake::Capture image(const QString& name, const QString& mime, const QString& extension,
                      const QString& kind = QStringLiteral("drop")) {
    return {kind, {SpoolPart::image(content(name), mime, extension)}};
}

Intake::Capture file(const QString& name, const QString& mime, const QString& shownName = {},
                     const QString& kind = QStringLiteral("drop")) {
    return {kind, {SpoolPart::file(content(name), mime, shownName.isEmpty() ? name : shownName)}};
}

Intake::Capture text(const QString& value, const QString& kind = QStringLiteral("drop")) {
    return {kind, {SpoolPart::text(value)}};
}

Intake::Capture todo(const QString& value) {
    return {QStringLiteral("drop"), {SpoolPart::todo(value)}};
}

const QString unreadable = QStringLiteral(": unreadable \u2014 not captured");

} // namespace

class TestIntake : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        for (const QString& name :
             QStringList{"shot.png", "Photo.JPG", "b.jpeg", "anim.gif", "pic.webp", "scan.tiff",
                         "doc.pdf", "README", "data.zzqx", "archive.tar.gz", ".hidden", "trailing.",
                         "big1", "big2", "four"}) {
            QByteArray bytes = content(name);
            // The size cap row runs with a cap of the size of "four"; "big1" and "big2" are
            // larger.
            if (name.startsWith(QLatin1String("big"))) bytes += QByteArray(10, 'x');
            QVERIFY(test::writeTestFile(path(name), bytes));
        }
        QVERIFY(QDir().mkpath(path(QStringLiteral("photos"))));
        QVERIFY(QFile::link(path(QStringLiteral("shot.png")), path(QStringLiteral("link.png"))));
        QVERIFY(QFile::link(path(QStringLiteral("gone")), path(QStringLiteral("dangling.png"))));
        QVERIFY(QFile::link(path(QStringLiteral("photos")), path(QStringLiteral("folder-link"))));
        // A pipe would block a reader until someone writes to it.
        QCOMPARE(::mkfifo(QFile::encodeName(path(QStringLiteral("pipe.txt"))).constData(), 0600),
                 0);
    }

    void classification_data() {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QStringList>("strings");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<qint64>("maxBytes");
        QTest::addColumn<Captures>("captures");
        QTest::addColumn<QStringList>("skipped");

        const QString drop = QStringLiteral("drop");
        const qint64 cap = Intake::maxFileBytes;
        const auto row = [&](const char* name, const QStringList& files, const QStringList& strings,
                             const Captures& captures, const QStringList& skipped = {}) {
            QTest::newRow(name) << files << strings << drop << cap << captures << skipped;
        };

        row("png", {"shot.png"}, {}, {image("shot.png", "image/png", "png")});
        row("upper-case JPG: jpeg, extension in lower case", {"Photo.JPG"}, {},
            {image("Photo.JPG", "image/jpeg", "jpg")});
        row("the other server images", {"b.jpeg", "anim.gif", "pic.webp"}, {},
            {image("b.jpeg", "image/jpeg", "jpeg"), image("anim.gif", "image/gif", "gif"),
             image("pic.webp", "image/webp", "webp")});
        row("tiff is a file with its type", {"scan.tiff"}, {}, {file("scan.tiff", "image/tiff")});
        row("pdf", {"doc.pdf"}, {}, {file("doc.pdf", "application/pdf")});
        row("no extension", {"README"}, {}, {file("README", "application/octet-stream")});
        row("unknown extension", {"data.zzqx"}, {},
            {file("data.zzqx", "application/octet-stream")});
        row("last extension only", {"archive.tar.gz"}, {},
            {file("archive.tar.gz", "application/gzip")});
        row("a leading or trailing dot is no extension", {".hidden", "trailing."}, {},
            {file(".hidden", "application/octet-stream"),
             file("trailing.", "application/octet-stream")});
        row("folder", {"photos"}, {}, {}, {"photos" + unreadable});
        row("folder given with a slash", {"photos/"}, {}, {}, {"photos" + unreadable});
        row("missing file", {"nowhere.png"}, {}, {}, {"nowhere.png" + unreadable});
        row("link to a file: read under the link's name", {"link.png"}, {},
            {{drop, {SpoolPart::image(content("shot.png"), "image/png", "png")}}});
        row("dangling link", {"dangling.png"}, {}, {}, {"dangling.png" + unreadable});
        row("link to a folder", {"folder-link"}, {}, {}, {"folder-link" + unreadable});
        row("pipe", {"pipe.txt"}, {}, {}, {"pipe.txt" + unreadable});
        row("web link as text", {}, {"https://example.com/a?b=1"},
            {text("https://example.com/a?b=1")});
        row("blank texts are dropped without a reason", {}, {"", "  \n\t ", "\r\n"}, {});
        row("text kept untrimmed", {}, {"  hello \n"}, {text("  hello \n")});
        row("todo list", {}, {"- milk\n- eggs\nbread"}, {todo("- milk\n- eggs\nbread")});
        row("one marked line of three is text", {}, {"- milk\neggs\nbread"},
            {text("- milk\neggs\nbread")});
        row("CR LF lines are one line", {}, {"- milk\r\n- eggs\r\n- bread"},
            {text("- milk\r\n- eggs\r\n- bread")});
        row("files first, each list in order", {"doc.pdf", "photos", "shot.png"}, {"b", "a"},
            {file("doc.pdf", "application/pdf"), image("shot.png", "image/png", "png"), text("b"),
             text("a")},
            {"photos" + unreadable});

        QTest::newRow("the caller's kind")
            << QStringList{"shot.png"} << QStringList{"note"} << QStringLiteral("service") << cap
            << Captures{image("shot.png", "image/png", "png", "service"), text("note", "service")}
            << QStringList{};
        QTest::newRow("over the cap: one reason for all, the rest goes through")
            << QStringList{"big1", "photos", "four", "big2"} << QStringList{"t"} << drop
            << qint64(content("four").size())
            << Captures{file("four", "application/octet-stream"), text("t")}
            << QStringList{"big1, big2: larger than 15 bytes \u2014 not captured",
                           "photos" + unreadable};
    }
    void classification() {
        QFETCH(QStringList, files);
        QFETCH(QStringList, strings);
        QFETCH(QString, kind);
        QFETCH(qint64, maxBytes);
        QFETCH(Captures, captures);
        QFETCH(QStringList, skipped);

        QList<QUrl> urls;
        for (const QString& name : files)
            urls << QUrl::fromLocalFile(path(name));
        const Intake::Result result = Intake::handle(urls, strings, kind, maxBytes);
        QCOMPARE(result.captures, captures);
        QCOMPARE(result.skipped, skipped);
    }

    void theDefaultCapIsNotReadPast() {
        // A sparse file one byte over the cap: refused before anything is read.
        const QString big = path(QStringLiteral("huge.mov"));
        QFile sparse(big);
        QVERIFY(sparse.open(QIODevice::WriteOnly));
        QVERIFY(sparse.resize(Intake::maxFileBytes + 1));
        sparse.close();
        const Intake::Result result = Intake::handle(
            {QUrl::fromLocalFile(big), QUrl::fromLocalFile(path(QStringLiteral("README")))}, {},
            QStringLiteral("drop"));
        QCOMPARE(result.skipped,
                 QStringList{QStringLiteral("huge.mov: larger than 100 MiB \u2014 not captured")});
        QCOMPARE(result.captures, (Captures{file("README", "application/octet-stream")}));
        QFile::remove(big);
    }

    void voiceNote_data() {
        QTest::addColumn<OptBytes>("audio");
        QTest::addColumn<QString>("transcript");
        QTest::addColumn<Captures>("captures");
        QTest::addColumn<QStringList>("skipped");

        const QByteArray wav("RIFF....WAVE");
        const auto voice = [](QList<SpoolPart> parts) {
            return Captures{{QStringLiteral("voice"), std::move(parts)}};
        };
        const SpoolPart wavPart = SpoolPart::file(wav, "audio/wav", "voice-note.wav");
        QTest::newRow("audio and a spaced transcript")
            << OptBytes(wav) << QStringLiteral("  call Ann back \n")
            << voice({wavPart, SpoolPart::text("call Ann back")}) << QStringList{};
        QTest::newRow("audio alone")
            << OptBytes(wav) << QString() << voice({wavPart}) << QStringList{};
        QTest::newRow("audio and a blank transcript")
            << OptBytes(wav) << QStringLiteral(" \n\t") << voice({wavPart}) << QStringList{};
        QTest::newRow("transcript alone") << OptBytes() << QStringLiteral("hello")
                                          << voice({SpoolPart::text("hello")}) << QStringList{};
        QTest::newRow("empty audio counts as none")
            << OptBytes(QByteArray()) << QStringLiteral("hello")
            << voice({SpoolPart::text("hello")}) << QStringList{};
        QTest::newRow("nothing") << OptBytes() << QStringLiteral("   ") << Captures{}
                                 << QStringList{"voice: nothing recorded \u2014 not captured"};
    }
    void voiceNote() {
        QFETCH(OptBytes, audio);
        QFETCH(QString, transcript);
        QFETCH(Captures, captures);
        QFETCH(QStringList, skipped);
        const Intake::Result result = Intake::handle(
            audio, transcript, QStringLiteral("voice-note.wav"), QStringLiteral("audio/wav"));
        QCOMPARE(result.captures, captures);
        QCOMPARE(result.skipped, skipped);
    }

    void optInContext_data() {
        QTest::addColumn<QVariant>("setting");
        QTest::addColumn<bool>("onMainThread");
        QTest::addColumn<bool>("present");
        QTest::addColumn<QList<double>>("waits");

        QTest::newRow("unset") << QVariant() << true << false << QList<double>{};
        QTest::newRow("off") << QVariant(false) << false << false << QList<double>{};
        QTest::newRow("on, main thread: the cache only")
            << QVariant(true) << true << true << QList<double>{0};
        QTest::newRow("on, another thread: a short wait")
            << QVariant(true) << false << true << QList<double>{optInEventWait};
    }
    void optInContext() {
        QFETCH(QVariant, setting);
        QFETCH(bool, onMainThread);
        QFETCH(bool, present);
        QFETCH(QList<double>, waits);

        Defaults defaults(dir_.filePath(QStringLiteral("defaults.conf")));
        defaults.remove(captureCalendarEventKey);
        if (setting.isValid()) defaults.set(captureCalendarEventKey, setting);
        int appWindowCalls = 0;
        QList<double> asked;
        const OptInContextSources sources{[&] {
                                              ++appWindowCalls;
                                              return CaptureContext{QStringLiteral("firefox"),
                                                                    QStringLiteral("Inbox"),
                                                                    QStringLiteral("ignored")};
                                          },
                                          [&](double wait) -> std::optional<QString> {
                                              asked << wait;
                                              return QStringLiteral("Standup");
                                          }};

        const auto context = razu::optInContext(defaults, sources, onMainThread);
        QCOMPARE(asked, waits);
        if (!present) {
            QVERIFY(!context);
            QCOMPARE(appWindowCalls, 0);
            return;
        }
        QCOMPARE(context, (std::optional<CaptureContext>(
                              CaptureContext{QStringLiteral("firefox"), QStringLiteral("Inbox"),
                                             QStringLiteral("Standup")})));
    }

private:
    QString path(const QString& name) const { return dir_.filePath(name); }

    QTemporaryDir dir_;
};

QTEST_GUILESS_MAIN(TestIntake)
#include "TestIntake.moc"
