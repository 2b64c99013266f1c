#include "app/voice/MeetingController.h"
#include "app/voice/VoiceController.h"
#include "app/voice/VoiceEngine.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFile>
#include <QTest>

using namespace razu;
using namespace razu::test;

namespace {

const QString variant = QStringLiteral("openai_whisper-small");

} // namespace

class TestVoiceStandIns : public QObject {
    Q_OBJECT
private slots:
    void isDownloaded_data() {
        QTest::addColumn<QStringList>("folders"); // below the models folder
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<bool>("downloaded");
        QTest::newRow("no models folder") << QStringList() << QStringList() << false;
        QTest::newRow("empty models folder") << QStringList{""} << QStringList() << false;
        QTest::newRow("top level") << QStringList{variant} << QStringList() << true;
        QTest::newRow("deep") << QStringList{"hub/models--x/snapshots/1/" + variant}
                              << QStringList() << true;
        QTest::newRow("empty folder counts")
            << QStringList{"a/" + variant} << QStringList() << true;
        QTest::newRow("a file of that name")
            << QStringList{"a"} << QStringList{"a/" + variant} << false;
        QTest::newRow("other case") << QStringList{variant.toUpper()} << QStringList() << false;
        QTest::newRow("longer name") << QStringList{variant + "_v2"} << QStringList() << false;
        QTest::newRow("inside a hidden folder")
            << QStringList{".cache/" + variant} << QStringList() << false;
    }
    void isDownloaded() {
        QFETCH(QStringList, folders);
        QFETCH(QStringList, files);
        QFETCH(bool, downloaded);
        TempHome home;
        const QString models = VoiceEngine::modelsFolder();
        QVERIFY(models.startsWith(home.path()));
        QVERIFY(models.endsWith("/BrisquelRazu/models"));
        for (const QString& folder : folders)
            QVERIFY(QDir().mkpath(models + "/" + folder));
        for (const QString& file : files) {
            QFile f(models + "/" + file);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        QCOMPARE(VoiceEngine::isDownloaded(variant), downloaded);
    }

    void linkedFolderIsNotTheModel() {
        TempHome home;
        const QString models = VoiceEngine::modelsFolder();
        QVERIFY(QDir().mkpath(models + "/real"));
        QVERIFY(QFile::link(models + "/real", models + "/" + variant));
        QVERIFY(!VoiceEngine::isDownloaded(variant));
    }

    // The stand-ins claim nothing: the user is told, and nothing starts.
    void standInsSayTheyAreNotThereYet() {
        QStringList notices;
        auto notice = [&](const QString& text) { notices << text; };
        VoiceController voice(notice);
        bool committed = false;
        voice.onCommit = [&](const QByteArray&, const QString&) { committed = true; };
        voice.keyDown();
        voice.keyUp();
        QCOMPARE(notices, QStringList{"Voice notes are not available yet"});
        QVERIFY(!committed);

        MeetingController meeting(notice);
        std::vector<std::optional<MeetingStripState>> published;
        meeting.onChange = [&](const std::optional<MeetingStripState>& s) {
            published.push_back(s);
        };
        meeting.record();
        QCOMPARE(meeting.state, MeetingState::idle);
        QCOMPARE(notices.last(), QStringLiteral("Meeting recording is not available yet"));
        QVERIFY(published.empty());
        meeting.stop();
        QVERIFY(published.empty());
    }

    void meetingStatesFollowTheTable() {
        MeetingController meeting([](const QString&) {});
        std::vector<std::optional<MeetingStripState>> published;
        meeting.onChange = [&](const std::optional<MeetingStripState>& s) {
            published.push_back(s);
        };
        meeting.state = MeetingState::recording;
        meeting.record(); // only from idle
        QCOMPARE(meeting.state, MeetingState::recording);
        meeting.state = MeetingState::paused;
        meeting.publish();
        QVERIFY(published.back() && published.back()->paused);
        meeting.stop();
        QCOMPARE(meeting.state, MeetingState::idle);
        QVERIFY(!published.back());
        meeting.state = MeetingState::starting;
        meeting.stop();
        QCOMPARE(meeting.state, MeetingState::idle);

        // The recorder pauses the mixer of a running recording under its lock.
        meeting.recorder.pause(); // none running: nothing to do
        meeting.recorder.mixer = std::make_shared<MixSpool>();
        meeting.recorder.pause();
        QVERIFY(meeting.recorder.mixer->paused);
    }
};

QTEST_MAIN(TestVoiceStandIns)
#include "TestVoiceStandIns.moc"
