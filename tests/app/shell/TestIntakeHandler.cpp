// The intake of the running application over fakes and the fake service: drops on the open
// hub panel (synthetic drag events), the voice controller's commit and the meeting
// controller's hand-off, each as the outbox item it queues and the upload that follows.

#include "app/service/RazuClient.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/HubPanel.h"
#include "app/voice/MeetingController.h"
#include "app/voice/VoiceController.h"
#include "core/base/Defaults.h"
#include "support/EnvOverride.h"
#include "support/FakeCaptureFacilities.h"
#include "support/FakeGlobalHotKeys.h"
#include "support/FakeKeychain.h"
#include "support/FakeService.h"
#include "support/RecordingNotifications.h"
#include "support/TempHome.h"
#include "support/TestFiles.h"
#include "support/VirtualTime.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QImage>
#include <QLabel>
#include <QMimeData>
#include <QTest>
#include <QWindow>

using namespace razu;

namespace {

const QDateTime kStart = QDateTime::fromString(QStringLiteral("2026-12-14T09:00:00Z"), Qt::ISODate);
const QString problem = QStringLiteral("Brisquel \u2014 problem");

QByteArray pngOf(const QSize& size) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The fields and files of an upload: "name" for a field, "file:filename:type" for a file,
// each with its value or bytes.
QList<QPair<QString, QByteArray>> entries(const test::RecordedRequest& request) {
    QList<QPair<QString, QByteArray>> out;
    const auto parts = test::splitMultipart(request);
    if (!parts) return out;
    for (const test::MultipartPart& part : *parts) {
        if (part.name() == "client_ref") continue;
        if (const auto filename = part.filename())
            out.append(
                {QStringLiteral("file:%1:%2")
                     .arg(QString::fromUtf8(*filename), QString::fromUtf8(part.contentType())),
                 part.body});
        else
            out.append({QString::fromUtf8(part.name()), part.body});
    }
    return out;
}

// The visible toast's subtitle, if a toast is up.
QString toastSubtitle() {
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!window->isVisible()) continue;
        if (auto* label = window->findChild<QLabel*>(QStringLiteral("subtitle")))
            return label->text();
    }
    return {};
}

} // namespace

class TestIntakeHandler : public QObject {
    Q_OBJECT
private slots:
    void init() {
        home_ = std::make_unique<test::TempHome>();
        service_ = std::make_unique<test::FakeService>();
        service_->reply("GET", "/api/v1/whoami",
                        test::FakeReply::json(200, QJsonObject{{"workspace", "acme"}}));
        // Slow enough that the queued items can be looked at before they land.
        const QJsonArray cards{QJsonObject{{"id", 7}, {"kind", "media"}}};
        service_->reply(
            "POST", "/api/v1/diary/razu",
            test::FakeReply::json(200, QJsonObject{{"title", "Standup"}, {"cards", cards}})
                .withDelay(std::chrono::milliseconds(400)));
        url_ = std::make_unique<test::EnvOverride>("BRISQUEL_URL",
                                                   service_->origin().toUtf8().constData());
        token_ = std::make_unique<test::EnvOverride>("BRISQUEL_TOKEN", "tok-1");
        time_ = std::make_unique<test::VirtualTime>(kStart);
        defaults_ = std::make_unique<Defaults>(home_->filePath(QStringLiteral("defaults.conf")));
        notes_ = std::make_shared<test::RecordingNotifications>();
        files_ = home_->filePath(QStringLiteral("files"));
        QVERIFY(QDir().mkpath(files_));
        launch();
    }

    void cleanup() {
        delegate_.reset();
        QCoreApplication::processEvents();
        notes_.reset();
        defaults_.reset();
        time_.reset();
        token_.reset();
        url_.reset();
        service_.reset();
        home_.reset();
    }

    void oneDroppedImageLandsWithTheToast() {
        const QString shot = file(QStringLiteral("shot.png"), pngOf({6, 4}));
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(shot)});
        QVERIFY(drop(data));

        QTRY_COMPARE(kinds(), QStringList{"drop"});
        QTRY_COMPARE(uploads().size(), 1);
        const auto sent = entries(uploads().first());
        QCOMPARE(sent.size(), 1);
        QVERIFY(sent[0].first.startsWith(QLatin1String("file:")));
        QVERIFY(sent[0].first.endsWith(QLatin1String(":image/png")));
        QCOMPARE(sent[0].second, pngOf({6, 4}));
        // The toast stands in for the "Snapped" notice.
        QTRY_VERIFY(toastSubtitle().contains(QLatin1String("Standup")));
        QTRY_VERIFY(kinds().isEmpty());
        QVERIFY(!notes_->lines().join('\n').contains(QLatin1String("Snapped")));
    }

    void twoDroppedImagesAreTwoItemsWithoutToast() {
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(file(QStringLiteral("a.png"), pngOf({2, 2}))),
                      QUrl::fromLocalFile(file(QStringLiteral("b.JPG"), "jpeg bytes"))});
        QVERIFY(drop(data));
        QTRY_COMPARE(kinds(), (QStringList{"drop", "drop"}));
        QTRY_COMPARE(uploads().size(), 2);
        QCOMPARE(entries(uploads()[1]).value(0).first.section(':', 2),
                 QStringLiteral("image/jpeg"));
        QTRY_COMPARE(notes_->lines().filter(QStringLiteral("Snapped")).size(), 2);
        QVERIFY(toastSubtitle().isEmpty());
    }

    void aDroppedWebLinkIsText() {
        QMimeData data;
        data.setUrls({QUrl(QStringLiteral("https://example.com/page?id=3"))});
        QVERIFY(drop(data));
        QTRY_COMPARE(uploads().size(), 1);
        QCOMPARE(entries(uploads().first()),
                 (QList<QPair<QString, QByteArray>>{{"text", "https://example.com/page?id=3"}}));
    }

    void refusedAndPartlyTakenDrops_data() {
        QTest::addColumn<QStringList>("names"); // "dir/" is a folder, "big:" a file over the cap
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("taken");
        QTest::addColumn<int>("items");
        QTest::addColumn<QStringList>("problems");

        const QString unreadable = QStringLiteral(": unreadable \u2014 not captured");
        QTest::newRow("a folder alone") << QStringList{"photos/"} << QString() << false << 0
                                        << QStringList{"photos" + unreadable};
        QTest::newRow("blank text") << QStringList{} << QStringLiteral("  \n ") << false << 0
                                    << QStringList{"Nothing to capture"};
        QTest::newRow("too large beside a small file")
            << QStringList{"big:huge.mov", "notes.txt"} << QString() << true << 1
            << QStringList{"huge.mov: larger than 100 MiB \u2014 not captured"};
        QTest::newRow("two too large and a folder: one notice for the large ones")
            << QStringList{"big:a.iso", "photos/", "big:b.iso"} << QString() << false << 0
            << QStringList{"a.iso, b.iso: larger than 100 MiB \u2014 not captured",
                           "photos" + unreadable};
    }
    void refusedAndPartlyTakenDrops() {
        QFETCH(QStringList, names);
        QFETCH(QString, text);
        QFETCH(bool, taken);
        QFETCH(int, items);
        QFETCH(QStringList, problems);

        QMimeData data;
        QList<QUrl> urls;
        for (const QString& name : names) {
            if (name.endsWith('/')) {
                QVERIFY(QDir(files_).mkpath(name));
                urls << QUrl::fromLocalFile(QDir(files_).filePath(name));
            } else if (name.startsWith(QLatin1String("big:"))) {
                // Sparse: over the cap without taking the space.
                QFile big(QDir(files_).filePath(name.mid(4)));
                QVERIFY(big.open(QIODevice::WriteOnly));
                QVERIFY(big.resize(qint64(100) * 1024 * 1024 + 1));
                urls << QUrl::fromLocalFile(big.fileName());
            } else {
                urls << QUrl::fromLocalFile(file(name, "some notes"));
            }
        }
        if (!urls.isEmpty()) data.setUrls(urls);
        if (!text.isNull()) data.setText(text);

        QCOMPARE(drop(data), taken);
        QTRY_COMPARE(bodies(problem), problems);
        QTRY_COMPARE(kinds().size(), items);
        QTest::qWait(100);
        QCOMPARE(bodies(problem), problems);
    }

    void aDropCarriesAContextOnlyWhenOptedIn_data() {
        QTest::addColumn<bool>("optedIn");
        QTest::newRow("off") << false;
        QTest::newRow("on") << true;
    }
    void aDropCarriesAContextOnlyWhenOptedIn() {
        QFETCH(bool, optedIn);
        defaults_->set(QStringLiteral("captureCalendarEvent"), optedIn);
        lookups_->set({QStringLiteral("firefox"), QStringLiteral("Inbox"), std::nullopt});
        QMimeData data;
        data.setText(QStringLiteral("a note"));
        QVERIFY(drop(data));
        QTRY_COMPARE(uploads().size(), 1);
        QList<QPair<QString, QByteArray>> expected{{"text", "a note"}};
        if (optedIn) expected.prepend({"context", R"({"app":"firefox","window":"Inbox"})"});
        QCOMPARE(entries(uploads().first()), expected);
    }

    void voiceNotes() {
        VoiceController* voice = delegate_->voice();
        QVERIFY(voice->onCommit);
        voice->onCommit(QByteArray("RIFF....WAVE"), QStringLiteral("  call Ann back \n"));
        QTRY_COMPARE(kinds(), QStringList{"voice"});
        QTRY_COMPARE(uploads().size(), 1);
        QCOMPARE(entries(uploads().first()), (QList<QPair<QString, QByteArray>>{
                                                 {"file:voice-note.wav:audio/wav", "RIFF....WAVE"},
                                                 {"text", "call Ann back"}}));

        // Nothing recorded and nothing said: only the notice.
        voice->onCommit(QByteArray(), QStringLiteral("   "));
        QTRY_COMPARE(bodies(problem), QStringList{"voice: nothing recorded \u2014 not captured"});
        QTest::qWait(600);
        QCOMPARE(uploads().size(), 1);
    }

    void meetingHandOff_data() {
        QTest::addColumn<QString>("contentType");
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<bool>("transcript");
        QTest::newRow("m4a with a transcript") << "audio/mp4"
                                               << "meeting.m4a" << true;
        QTest::newRow("wav fallback without transcript") << "audio/wav"
                                                         << "meeting.wav" << false;
    }
    void meetingHandOff() {
        QFETCH(QString, contentType);
        QFETCH(QString, fileName);
        QFETCH(bool, transcript);
        QMap<QString, QString> fields{{"meta", R"({"title":"Weekly"})"}};
        if (transcript) fields.insert("transcript", R"({"segments":[]})");

        MeetingController* meeting = delegate_->meeting();
        QVERIFY(meeting->spool);
        QStringList doneSaw;
        meeting->spool("audio bytes", contentType, fileName, fields,
                       [this, &doneSaw] { doneSaw = kinds(); });
        // done runs once the outbox holds the item.
        QTRY_COMPARE(doneSaw, QStringList{"meeting"});
        QTRY_COMPARE(uploads().size(), 1);
        QList<QPair<QString, QByteArray>> expected{{"type", "meeting"},
                                                   {"meta", R"({"title":"Weekly"})"}};
        if (transcript)
            expected.append(
                qMakePair(QStringLiteral("transcript"), QByteArray(R"({"segments":[]})")));
        expected.append(
            qMakePair("file:" + fileName + ":" + contentType, QByteArray("audio bytes")));
        QCOMPARE(entries(uploads().first()), expected);
        // Landed without a "Snapped" notice.
        QTRY_VERIFY(kinds().isEmpty());
        QTest::qWait(100);
        QVERIFY(!notes_->lines().join('\n').contains(QLatin1String("Snapped")));
    }

    void aMeetingAfterTheDelegateIsGoneIsLeftAlone() {
        const MeetingController::Spool spool = delegate_->meeting()->spool;
        delegate_.reset();
        bool done = false;
        spool("audio", "audio/mp4", "meeting.m4a", {}, [&done] { done = true; });
        QTest::qWait(300);
        QVERIFY(!done);
        QVERIFY(uploads().isEmpty());
    }

private:
    void launch() {
        AppDelegate::Platform platform;
        platform.keychain = std::make_shared<test::FakeKeychain>();
        platform.notifications = notes_;
        platform.makeGlobalHotKeys = [] { return std::make_unique<test::FakeGlobalHotKeys>(); };
        platform.defaults = defaults_.get();
        platform.presenceDir = home_->filePath(QStringLiteral("brisquel"));
        platform.clock = time_.get();
        platform.scheduler = time_.get();
        platform.watchSigterm = false;
        lookups_ = std::make_shared<test::FakeScreenLookups>();
        platform.screenLookups = lookups_;
        delegate_ = std::make_unique<AppDelegate>(std::move(platform));
        delegate_->applicationDidFinishLaunching();
    }

    QString file(const QString& name, const QByteArray& bytes) const {
        const QString path = QDir(files_).filePath(name);
        return test::writeTestFile(path, bytes) ? path : QString();
    }

    // Drags the material onto the open hub and drops it; whether the drop was taken.
    bool drop(const QMimeData& data) {
        if (!delegate_->panel()) delegate_->togglePanel(false);
        HubPanel* panel = delegate_->panel();
        if (!panel || !panel->windowHandle()) return false;
        QWindow* window = panel->windowHandle();
        QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction | Qt::MoveAction, &data,
                              Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window, &enter);
        QDropEvent event(QPointF(20, 20), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(window, &event);
        return event.isAccepted();
    }

    QStringList kinds() const {
        QStringList out;
        for (const auto& item : delegate_->client()->outbox()->snapshot().items)
            out << item.kind;
        return out;
    }

    QList<test::RecordedRequest> uploads() const {
        return service_->requests("POST", "/api/v1/diary/razu");
    }

    QStringList bodies(const QString& title) const {
        QStringList out;
        for (const auto& n : notes_->posted)
            if (n.title == title) out << n.body;
        return out;
    }

    std::unique_ptr<test::TempHome> home_;
    std::unique_ptr<test::FakeService> service_;
    std::unique_ptr<test::EnvOverride> url_;
    std::unique_ptr<test::EnvOverride> token_;
    std::unique_ptr<test::VirtualTime> time_;
    std::unique_ptr<Defaults> defaults_;
    std::shared_ptr<test::RecordingNotifications> notes_;
    std::shared_ptr<test::FakeScreenLookups> lookups_;
    std::unique_ptr<AppDelegate> delegate_;
    QString files_;
};

QTEST_MAIN(TestIntakeHandler)
#include "TestIntakeHandler.moc"
