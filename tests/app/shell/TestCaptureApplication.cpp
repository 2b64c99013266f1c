// The snaps from end to end: the real program in the headless desktop, driven by its chords
// through xdotool, with another program's window in front. The area chord starts the
// selection tool and a drag uploads that area with the window's name; Escape sends
// nothing. The screen chord uploads the display holding the window in front. The clipboard
// chord sends the image, todo list or text another program put there, or says there is
// nothing. While the service is unreachable a capture waits in the outbox, also across a
// killed process, and lands when the service is back. Screenshots of the toast are kept in
// the artefacts folder.

#include "support/AppProcess.h"
#include "support/FakeNotificationServer.h"
#include "support/FakeService.h"
#include "support/PrivateBus.h"
#include "support/X11TestKeys.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <xcb/xcb.h>

#include <csignal>
#include <cstdlib>

using namespace razu;
using test::AppProcess;
using test::FakeReply;

using razu::test::pointerTaken;

namespace {

const QByteArray uploadPath = "/api/v1/diary/razu";

QStringList args(const char* text) {
    return QString::fromLatin1(text).split(QLatin1Char(' '));
}

// Another program's window in front: xmessage, class "Xmessage", titled as asked.
class OtherProgram {
public:
    explicit OtherProgram(const QString& title) {
        process_.start(QStringLiteral("xmessage"),
                       {QStringLiteral("-title"), title, QStringLiteral("-geometry"),
                        QStringLiteral("320x120+200+200"), QStringLiteral("The plan")});
        for (int i = 0; i < 200 && id_.isEmpty(); ++i) {
            const QStringList found = AppProcess::visibleWindows(QStringLiteral("--name"), title);
            if (!found.isEmpty())
                id_ = found.first();
            else
                QTest::qWait(25);
        }
    }
    ~OtherProgram() {
        process_.kill();
        process_.waitForFinished(3000);
    }
    bool shown() const { return !id_.isEmpty(); }
    void moveTo(int x, int y) {
        AppProcess::xdotool({QStringLiteral("windowmove"), QStringLiteral("--sync"), id_,
                             QString::number(x), QString::number(y)});
    }
    void activate() {
        AppProcess::xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), id_});
        QTest::qWait(200);
    }

private:
    QProcess process_;
    QString id_;
};

// A program owning the clipboard with the given content, until it goes.
class ClipboardOwner {
public:
    ClipboardOwner(const QByteArray& content, const QString& type) {
        process_.start(QStringLiteral("xclip"),
                       {QStringLiteral("-quiet"), QStringLiteral("-selection"),
                        QStringLiteral("clipboard"), QStringLiteral("-t"), type,
                        QStringLiteral("-i")});
        process_.waitForStarted();
        process_.write(content);
        process_.closeWriteChannel();
        // xclip takes the selection once its input has ended.
        QTest::qWait(500);
    }
    ~ClipboardOwner() {
        process_.kill();
        process_.waitForFinished(3000);
    }

private:
    QProcess process_;
};

QByteArray pngOf(QSize size) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(200, 60, 20));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

QRect toastWindow() {
    for (const QString& window : AppProcess::visibleWindows(QStringLiteral("--classname"),
                                                            QStringLiteral("brisquel-razu"))) {
        const QRect frame = AppProcess::windowGeometry(window);
        if (frame.width() == 320) return frame;
    }
    return {};
}

} // namespace

class TestCaptureApplication : public QObject {
    Q_OBJECT
private slots:
    void init() {
        service_ = std::make_unique<test::FakeService>();
        scriptService(FakeReply::json(
            200, QJsonObject{{"title", "Standup"},
                             {"cards", QJsonArray{QJsonObject{{"id", 7}, {"kind", "media"}}}}}));
        bus_ = std::make_unique<test::PrivateBus>();
        QVERIFY2(bus_->isRunning(), qPrintable(bus_->error()));
        notifications_ = std::make_unique<test::FakeNotificationServer>(
            bus_->connect(QStringLiteral("notifications")));
        QVERIFY(notifications_->start());
        app_ = std::make_unique<AppProcess>();
    }
    void cleanup() {
        app_.reset();
        notifications_.reset();
        bus_.reset();
        service_.reset();
    }

    void areaChordUploadsTheSelectionAndEscapeSendsNothing() {
        // Slow enough to look into the outbox while the upload is under way.
        scriptService(landed().withDelay(std::chrono::milliseconds(1500)));
        OtherProgram other(QStringLiteral("Quarterly plan"));
        QVERIFY(other.shown());
        launch();
        other.activate();

        AppProcess::xdotool(args("key shift+super+4"));
        QTRY_VERIFY_WITH_TIMEOUT(pointerTaken(), 10000);
        // Over the other program's window, so that the toast's picture shows it.
        AppProcess::xdotool(
            args("mousemove 150 150 mousedown 1 mousemove 250 230 mousemove 390 310 mouseup 1"));
        // The item's folder comes first and its payload last, once the parts are on disk.
        const auto spooledKind = [this] {
            const QStringList items = app_->outboxItems();
            return items.isEmpty() ? QString() : payload(items.first()).value("kind").toString();
        };
        QTRY_COMPARE_WITH_TIMEOUT(spooledKind(), QStringLiteral("area"), 10000);

        QTRY_COMPARE_WITH_TIMEOUT(uploads().size(), 1, 10000);
        const auto parts = *test::splitMultipart(uploads().first());
        QCOMPARE(field(parts, "context"),
                 QByteArray(R"({"app":"Xmessage","window":"Quarterly plan"})"));
        QCOMPARE(QImage::fromData(file(parts), "PNG").size(), QSize(240, 160));

        // Landed: the toast slides in.
        QTRY_VERIFY_WITH_TIMEOUT(toastWindow().isValid(), 10000);
        QTest::qWait(400);
        QVERIFY(AppProcess::screenshot(QStringLiteral("toast-area-snap.png")));
        QTRY_VERIFY_WITH_TIMEOUT(app_->outboxItems().isEmpty(), 5000);

        // The next selection is cancelled: nothing is sent or said.
        AppProcess::xdotool(args("key shift+super+4"));
        QTRY_VERIFY_WITH_TIMEOUT(pointerTaken(), 10000);
        QVERIFY(razu::test::cancelPointerSelection());
        QTest::qWait(1500);
        QCOMPARE(uploads().size(), 1);
        QCOMPARE(app_->outboxItems(), QStringList());
        QCOMPARE(notifications_->posted().size(), 0);
        QCOMPARE(QDir(app_->runtimeDir()).entryList({QStringLiteral("brisquel-snap-*")}),
                 QStringList());

        // A program killed during a selection takes the tool with it: the pointer is free.
        AppProcess::xdotool(args("key shift+super+4"));
        QTRY_VERIFY_WITH_TIMEOUT(pointerTaken(), 10000);
        ::kill(static_cast<pid_t>(app_->process().processId()), SIGKILL);
        QVERIFY(app_->process().waitForFinished(5000));
        QTRY_VERIFY_WITH_TIMEOUT(!pointerTaken(), 5000);
    }

    void screenChordUploadsTheDisplayInFront() {
        // Two monitors of different widths side by side on the one screen.
        const auto monitors = [](bool add) {
            if (add) {
                AppProcess::run(QStringLiteral("xrandr"),
                                args("--setmonitor razu-left 1200/317x1080/286+0+0 none"));
                AppProcess::run(QStringLiteral("xrandr"),
                                args("--setmonitor razu-right 720/190x1080/286+1200+0 none"));
            } else {
                AppProcess::run(QStringLiteral("xrandr"), args("--delmonitor razu-left"));
                AppProcess::run(QStringLiteral("xrandr"), args("--delmonitor razu-right"));
            }
        };
        monitors(true);
        const auto removeMonitors = qScopeGuard([&] { monitors(false); });
        OtherProgram other(QStringLiteral("Budget"));
        QVERIFY(other.shown());
        launch();

        other.moveTo(1400, 300);
        other.activate();
        AppProcess::xdotool(args("key shift+super+3"));
        QTRY_COMPARE_WITH_TIMEOUT(uploads().size(), 1, 10000);
        auto parts = *test::splitMultipart(uploads().last());
        QCOMPARE(QImage::fromData(file(parts), "PNG").size(), QSize(720, 1080));
        QCOMPARE(field(parts, "context"), QByteArray(R"({"app":"Xmessage","window":"Budget"})"));

        other.moveTo(300, 300);
        other.activate();
        AppProcess::xdotool(args("key shift+super+3"));
        QTRY_COMPARE_WITH_TIMEOUT(uploads().size(), 2, 10000);
        parts = *test::splitMultipart(uploads().last());
        QCOMPARE(QImage::fromData(file(parts), "PNG").size(), QSize(1200, 1080));
        QTRY_VERIFY_WITH_TIMEOUT(toastWindow().isValid(), 10000);
    }

    void clipboardChord_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QByteArray>("field"); // the part's field, or "" for the notice
        QTest::newRow("an image") << pngOf(QSize(90, 70)) << "image/png" << QByteArray("file");
        QTest::newRow("a todo list")
            << QByteArray("- milk\n- eggs\n[x] bread\n") << "UTF8_STRING" << QByteArray("todo");
        QTest::newRow("plain text")
            << QByteArray("  just some words\n") << "UTF8_STRING" << QByteArray("text");
        QTest::newRow("nothing") << QByteArray() << QString() << QByteArray();
    }
    void clipboardChord() {
        QFETCH(QByteArray, content);
        QFETCH(QString, type);
        QFETCH(QByteArray, field);
        launch();
        std::unique_ptr<ClipboardOwner> owner;
        if (!type.isEmpty()) owner = std::make_unique<ClipboardOwner>(content, type);

        AppProcess::xdotool(args("key alt+shift+c"));
        if (field.isEmpty()) {
            QTRY_COMPARE_WITH_TIMEOUT(notifications_->posted().size(), 1, 10000);
            QCOMPARE(notifications_->posted().first().body,
                     QStringLiteral("Clipboard has no image or text to snap"));
            QTest::qWait(500);
            QCOMPARE(uploads().size(), 0);
            return;
        }
        QTRY_COMPARE_WITH_TIMEOUT(uploads().size(), 1, 10000);
        const auto parts = *test::splitMultipart(uploads().first());
        // Not opted in to a context: none is sent.
        QCOMPARE(TestCaptureApplication::field(parts, "context"), QByteArray());
        if (field == "file")
            QCOMPARE(QImage::fromData(file(parts), "PNG").size(), QSize(90, 70));
        else
            QCOMPARE(TestCaptureApplication::field(parts, field), content);
        QTRY_VERIFY_WITH_TIMEOUT(toastWindow().isValid(), 10000);
        if (field == "text") {
            QTest::qWait(400);
            QVERIFY(AppProcess::screenshot(QStringLiteral("toast-clipboard-text.png")));
        }
    }

    void aCaptureWaitsForTheServiceAcrossAKill() {
        scriptService(FakeReply::dropConnection());
        launch();
        {
            ClipboardOwner owner("first words", QStringLiteral("UTF8_STRING"));
            AppProcess::xdotool(args("key alt+shift+c"));
            QTRY_COMPARE_WITH_TIMEOUT(app_->outboxItems().size(), 1, 10000);
        }
        QTRY_VERIFY_WITH_TIMEOUT(!uploads().isEmpty(), 10000);
        QTest::qWait(1000);
        QCOMPARE(app_->outboxItems().size(), 1);

        // The service comes back: the retry lands it.
        scriptService(landed());
        QTRY_VERIFY_WITH_TIMEOUT(app_->outboxItems().isEmpty(), 20000);
        QCOMPARE(field(*test::splitMultipart(uploads().last()), "text"), QByteArray("first words"));

        // Down again; the program is killed right after the capture; the next start sends it.
        scriptService(FakeReply::dropConnection());
        {
            ClipboardOwner owner("second words", QStringLiteral("UTF8_STRING"));
            AppProcess::xdotool(args("key alt+shift+c"));
            QTRY_COMPARE_WITH_TIMEOUT(app_->outboxItems().size(), 1, 10000);
        }
        ::kill(static_cast<pid_t>(app_->process().processId()), SIGKILL);
        QVERIFY(app_->process().waitForFinished(5000));
        QCOMPARE(app_->outboxItems().size(), 1);
        scriptService(landed());
        launch();
        QTRY_VERIFY_WITH_TIMEOUT(app_->outboxItems().isEmpty(), 20000);
        QCOMPARE(field(*test::splitMultipart(uploads().last()), "text"),
                 QByteArray("second words"));
    }

private:
    static FakeReply landed() {
        return FakeReply::json(
            200, QJsonObject{{"title", "Standup"},
                             {"cards", QJsonArray{QJsonObject{{"id", 7}, {"kind", "media"}}}}});
    }
    void scriptService(const FakeReply& upload) {
        service_->reset();
        service_->reply("GET", "/api/v1/whoami",
                        FakeReply::json(200, QJsonObject{{"workspace", "acme"}}));
        service_->reply("POST", uploadPath, upload);
    }
    // Starts the program on the test's bus and waits until its launch has gone through.
    void launch() {
        QProcessEnvironment extra;
        extra.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus_->address());
        const int before = service_->requests("GET", "/api/v1/whoami").size();
        QVERIFY(app_->start(service_->origin(), QStringLiteral("tok-e2e"), extra));
        QTRY_VERIFY_WITH_TIMEOUT(service_->requests("GET", "/api/v1/whoami").size() > before,
                                 10000);
    }
    QList<test::RecordedRequest> uploads() const { return service_->requests("POST", uploadPath); }
    QJsonObject payload(const QString& item) const {
        QFile file(app_->outboxDir() + QLatin1Char('/') + item + QStringLiteral("/payload.json"));
        if (!file.open(QIODevice::ReadOnly)) return {};
        return QJsonDocument::fromJson(file.readAll()).object();
    }
    static QByteArray field(const QList<test::MultipartPart>& parts, const QByteArray& name) {
        for (const auto& part : parts)
            if (part.name() == name && !part.filename()) return part.body;
        return {};
    }
    static QByteArray file(const QList<test::MultipartPart>& parts) {
        for (const auto& part : parts)
            if (part.filename()) return part.body;
        return {};
    }

    std::unique_ptr<test::FakeService> service_;
    std::unique_ptr<test::PrivateBus> bus_;
    std::unique_ptr<test::FakeNotificationServer> notifications_;
    std::unique_ptr<AppProcess> app_;
};

QTEST_MAIN(TestCaptureApplication)
#include "TestCaptureApplication.moc"
