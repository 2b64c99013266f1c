// The settings fields' commit rules, the download line, the texts that depend on state and
// the preference readers the settings controls show.

#include "core/base/Defaults.h"
#include "core/settings/PreferenceKeys.h"
#include "core/settings/SettingsForms.h"

#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <limits>
#include <memory>

using namespace razu;

namespace {

struct TempDefaults {
    QTemporaryDir dir;
    std::unique_ptr<Defaults> defaults =
        std::make_unique<Defaults>(dir.filePath(QStringLiteral("defaults.conf")));
};

} // namespace

Q_DECLARE_METATYPE(std::optional<double>)

class TestSettingsForms : public QObject {
    Q_OBJECT
private slots:
    void commitSeconds_data() {
        QTest::addColumn<QString>("typed");
        // "remove", "refuse", or the stored number.
        QTest::addColumn<QString>("outcome");
        QTest::newRow("blank") << ""
                               << "remove";
        QTest::newRow("blanks and a tab") << " \t "
                                          << "remove";
        QTest::newRow("zero") << "0"
                              << "0";
        QTest::newRow("upper end") << "120"
                                   << "120";
        QTest::newRow("decimal with spaces") << "  7.5 "
                                             << "7.5";
        QTest::newRow("exponent") << "1e1"
                                  << "10";
        QTest::newRow("above") << "120.5"
                               << "refuse";
        QTest::newRow("negative") << "-1"
                                  << "refuse";
        QTest::newRow("word") << "soon"
                              << "refuse";
        QTest::newRow("not a number") << "nan"
                                      << "refuse";
        QTest::newRow("infinity") << "inf"
                                  << "refuse";
        QTest::newRow("decimal comma") << "7,5"
                                       << "refuse";
        QTest::newRow("group separator") << "1,000"
                                         << "refuse";
        QTest::newRow("unit") << "10s"
                              << "refuse";
        QTest::newRow("line break inside the trim") << "\n10"
                                                    << "refuse";
    }
    void commitSeconds() {
        QFETCH(QString, typed);
        QFETCH(QString, outcome);
        const FieldCommit commit = ToastForm::commitSeconds(typed);
        if (outcome == QLatin1String("remove")) {
            QCOMPARE(commit.kind, FieldCommit::Kind::remove);
        } else if (outcome == QLatin1String("refuse")) {
            QCOMPARE(commit.kind, FieldCommit::Kind::refuse);
            QCOMPARE(commit.reason, QStringLiteral("0 – 120 seconds"));
        } else {
            QCOMPARE(commit.kind, FieldCommit::Kind::store);
            QCOMPARE(commit.value.toDouble(), outcome.toDouble());
        }
    }

    void secondsRoundTripThroughTheDefaults() {
        TempDefaults t;
        QCOMPARE(ToastForm::storedSeconds(*t.defaults), QString());
        QCOMPARE(ToastForm::commitSeconds(QStringLiteral(" 7.5 "))
                     .apply(*t.defaults, PreferenceKeys::toastSeconds),
                 std::nullopt);
        QCOMPARE(ToastForm::storedSeconds(*t.defaults), QStringLiteral("7.5"));
        QCOMPARE(ToastForm::commitSeconds(QStringLiteral("0"))
                     .apply(*t.defaults, PreferenceKeys::toastSeconds),
                 std::nullopt);
        QCOMPARE(ToastForm::storedSeconds(*t.defaults), QStringLiteral("0"));
        // A refusal leaves the stored value alone.
        QCOMPARE(ToastForm::commitSeconds(QStringLiteral("121"))
                     .apply(*t.defaults, PreferenceKeys::toastSeconds),
                 std::optional<QString>(QStringLiteral("0 – 120 seconds")));
        QCOMPARE(t.defaults->number(PreferenceKeys::toastSeconds), std::optional<double>(0));
        QCOMPARE(
            ToastForm::commitSeconds(QString()).apply(*t.defaults, PreferenceKeys::toastSeconds),
            std::nullopt);
        QVERIFY(!t.defaults->contains(PreferenceKeys::toastSeconds));
        // What the toast cannot read shows as blank, as the toast treats it as unset.
        t.defaults->set(PreferenceKeys::toastSeconds, QStringLiteral("soon"));
        QCOMPARE(ToastForm::storedSeconds(*t.defaults), QString());
    }

    void commitBaseURL_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored"); // "remove", "refuse", or the text stored
        QTest::newRow("blank") << "  \n"
                               << "remove";
        QTest::newRow("https with blanks around") << "  https://brisquel.example/base \n"
                                                  << "https://brisquel.example/base";
        QTest::newRow("plain http") << "http://10.0.0.2:8080"
                                    << "http://10.0.0.2:8080";
        QTest::newRow("capital scheme") << "HTTPS://brisquel.example"
                                        << "refuse";
        QTest::newRow("scheme that only begins with http") << "httpx://brisquel.example"
                                                           << "refuse";
        QTest::newRow("longer scheme") << "https-foo://brisquel.example"
                                       << "refuse";
        QTest::newRow("other scheme") << "ftp://brisquel.example"
                                      << "refuse";
        QTest::newRow("bare host") << "brisquel.example"
                                   << "refuse";
        QTest::newRow("no host") << "https://"
                                 << "refuse";
        QTest::newRow("path only") << "http:/base"
                                   << "refuse";
        QTest::newRow("not a number either") << "nan"
                                             << "refuse";
    }
    void commitBaseURL() {
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        const FieldCommit commit = AccountForm::commitBaseURL(typed);
        if (stored == QLatin1String("remove")) {
            QCOMPARE(commit.kind, FieldCommit::Kind::remove);
        } else if (stored == QLatin1String("refuse")) {
            QCOMPARE(commit.kind, FieldCommit::Kind::refuse);
            QCOMPARE(commit.reason, QStringLiteral("needs an http(s) URL"));
        } else {
            QCOMPARE(commit.kind, FieldCommit::Kind::store);
            QCOMPARE(commit.value.toString(), stored);
        }
    }

    void progressLine_data() {
        QTest::addColumn<std::optional<double>>("fraction");
        QTest::addColumn<QString>("line");
        QTest::newRow("start") << std::optional<double>(0) << "downloading… 0 %";
        QTest::newRow("cut, not rounded") << std::optional<double>(0.423) << "downloading… 42 %";
        QTest::newRow("almost done") << std::optional<double>(0.999) << "downloading… 99 %";
        QTest::newRow("done") << std::optional<double>(1) << "downloading… 100 %";
        QTest::newRow("not a number")
            << std::optional<double>(std::numeric_limits<double>::quiet_NaN()) << "downloading… ";
        QTest::newRow("infinite") << std::optional<double>(std::numeric_limits<double>::infinity())
                                  << "downloading… ";
        QTest::newRow("beyond 64 bits") << std::optional<double>(1e17) << "downloading… ";
        QTest::newRow("loading") << std::optional<double>() << "loading model…";
    }
    void progressLine() {
        QFETCH(std::optional<double>, fraction);
        QFETCH(QString, line);
        QCOMPARE(VoiceForm::progressLine(fraction), line);
    }

    void voiceTexts() {
        QCOMPARE(VoiceForm::variants().size(), 3);
        QCOMPARE(VoiceForm::variants().first().id,
                 QStringLiteral("openai_whisper-large-v3-v20240930_turbo_632MB"));
        QCOMPARE(VoiceForm::downloadButton(VoiceForm::selectedSize(VoiceForm::variants()[0].id)),
                 QStringLiteral("Download (~1.0 GB)…"));
        QCOMPARE(VoiceForm::downloadButton(VoiceForm::selectedSize(QStringLiteral("tiny"))),
                 QStringLiteral("Download (~)…"));
        QCOMPARE(VoiceForm::variantRow(VoiceForm::variants()[2]),
                 QStringLiteral("large-v3 · 6.2 GB — best accuracy, 2–3× slower decode"));
        QCOMPARE(VoiceForm::variantShortRow(VoiceForm::variants()[2]),
                 QStringLiteral("large-v3 · 6.2 GB"));
        // Only the environment's token outlasts a sign-out.
        QVERIFY(AccountForm::tokenStays(QStringLiteral("$BRISQUEL_TOKEN"))
                    ->contains(QStringLiteral("$BRISQUEL_TOKEN")));
        for (const char* source : {"keyring", "config file", "this session", "none"})
            QCOMPARE(AccountForm::tokenStays(QString::fromLatin1(source)), std::nullopt);
        QVERIFY(VoiceForm::meetingsFooter(QStringLiteral("server"), true)
                    .startsWith(QStringLiteral("the audio uploads without a transcript")));
        QVERIFY(VoiceForm::meetingsFooter(QStringLiteral("local"), true)
                    .startsWith(QStringLiteral("rolling ~30 s decodes")));
        QVERIFY(VoiceForm::meetingsFooter(QStringLiteral("local"), false)
                    .startsWith(QStringLiteral("no model downloaded")));
    }

    // The texts that depend on the desktop say what is true on it: no "X11" on Wayland, and
    // where no chord fires, where pausing and meetings are instead.
    void desktopTexts() {
        QCOMPARE(rewindPrivacyFooter(false, true),
                 QStringLiteral("X11 shows no screen-recording indicator while Rewind captures — "
                                "Pause capture, the tray menu and the hub pause it"));
        QCOMPARE(rewindPrivacyFooter(true, false),
                 QStringLiteral("this desktop shows no screen-recording indicator while Rewind "
                                "captures — the tray menu and the hub pause it"));
        QVERIFY(!rewindPrivacyFooter(true, true).contains(QStringLiteral("X11")));
        for (const QString& line : {pauseWithoutHotKeys(), meetingWithoutHotKeys()})
            QVERIFY2(line.contains(QStringLiteral("the tray menu and the hub")), qPrintable(line));
        QCOMPARE(CaptureForm::windowContextRow(true), QStringLiteral("always"));
        QVERIFY(
            !CaptureForm::calendarHint(false, false).contains(QStringLiteral("ride every snap")));
        QVERIFY(CaptureForm::calendarHint(false, true).contains(QStringLiteral("ride every snap")));
    }

    void readersApplyWhatTheFeaturesApply_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("stored"); // invalid: absent
        QTest::addColumn<QString>("shown");
        const QVariant absent;
        QTest::newRow("corner absent") << PreferenceKeys::toastCorner << absent << "bottomRight";
        QTest::newRow("corner set")
            << PreferenceKeys::toastCorner << QVariant("topLeft") << "topLeft";
        QTest::newRow("corner unknown")
            << PreferenceKeys::toastCorner << QVariant("middle") << "bottomRight";
        QTest::newRow("language absent") << PreferenceKeys::voiceLanguage << absent << "auto";
        QTest::newRow("language cs") << PreferenceKeys::voiceLanguage << QVariant("cs") << "cs";
        QTest::newRow("language in capitals")
            << PreferenceKeys::voiceLanguage << QVariant("EN") << "auto";
        QTest::newRow("transcribe absent")
            << PreferenceKeys::meetingTranscribe << absent << "local";
        QTest::newRow("transcribe server")
            << PreferenceKeys::meetingTranscribe << QVariant("server") << "server";
        QTest::newRow("transcribe other")
            << PreferenceKeys::meetingTranscribe << QVariant("Server") << "local";
    }
    void readersApplyWhatTheFeaturesApply() {
        QFETCH(QString, key);
        QFETCH(QVariant, stored);
        QFETCH(QString, shown);
        TempDefaults t;
        if (stored.isValid()) t.defaults->set(key, stored);
        QString value;
        if (key == PreferenceKeys::toastCorner) value = Preferences::toastCorner(*t.defaults);
        if (key == PreferenceKeys::voiceLanguage) value = Preferences::voiceLanguage(*t.defaults);
        if (key == PreferenceKeys::meetingTranscribe)
            value = Preferences::meetingTranscribe(*t.defaults);
        QCOMPARE(value, shown);
    }
};

QTEST_GUILESS_MAIN(TestSettingsForms)
#include "TestSettingsForms.moc"
