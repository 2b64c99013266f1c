// The Rewind tab over the Rewind settings model, the capture and the fake service: opening
// it and a refresh arriving send nothing, its controls show the server's document (option
// lists, close time, steppers within their ranges), edits go through the model, and the
// never-capture rows take applications and sites.

#include "SettingsFixture.h"

#include "app/settings/RewindTab.h"
#include "core/settings/RewindSettingsEditor.h"
#include "support/RewindSettingsHelpers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTimeEdit>
#include <QToolButton>

using namespace razu;
using namespace razu::test;

namespace {

QStringList items(QComboBox* box) {
    QStringList texts;
    for (int i = 0; i < box->count(); ++i)
        texts << box->itemText(i);
    return texts;
}

// Opens the Rewind tab on a server document and waits until the tab shows it.
void openOn(SettingsFixture& s, const RewindSettings& document) {
    s.f.service.reply("GET", kSettingsPath, settingsReply(document));
    s.showTab(QStringLiteral("Rewind"));
    QTRY_COMPARE(s.rewind().draft(), document);
}

RewindSettings document(const std::function<void(RewindSettings&)>& change) {
    RewindSettings settings = RewindSettings::defaults();
    settings.version = 3;
    change(settings);
    return settings;
}

bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

class TestRewindTab : public QObject {
    Q_OBJECT
private slots:
    void openingAndRefreshingSendNothing() {
        SettingsFixture s;
        s.build();
        s.show();
        QVERIFY(s.f.service.requests("GET", kSettingsPath).isEmpty()); // not before the tab
        const RewindSettings server = document([](RewindSettings& d) {
            d.capture.enabled = true;
            d.capture.sampleSec = 5;
            d.retentionDays = 14;
            d.tavi.closeAt = QStringLiteral("7:5");
            d.tavi.models.pass = QStringLiteral("acme/m1");
            d.capture.idleSec = 5000;
        });
        openOn(s, server);
        QCOMPARE(s.f.service.requests("GET", kSettingsPath).size(), 1);
        // Switching away and back fetches again; nothing is ever saved by looking.
        s.showTab(QStringLiteral("General"));
        s.showTab(QStringLiteral("Rewind"));
        QTRY_COMPARE(s.f.service.requests("GET", kSettingsPath).size(), 2);
        s.f.time.advance(5);
        QTest::qWait(200);
        QCOMPARE(s.f.service.requests("PUT", kSettingsPath).size(), 0);
        QCOMPARE(s.rewind().line(), QString());
        QVERIFY(!s.rewind().savePending());
        // The stepper shows the out-of-range value at its bound without writing it.
        QCOMPARE(s.part<QSpinBox>("idleAfter")->value(), 900);
        QCOMPARE(s.rewind().draft().capture.idleSec, 5000.0);
    }

    void optionListsAndTheCloseTime() {
        SettingsFixture s;
        s.build();
        openOn(s, document([](RewindSettings& d) {
                   d.capture.sampleSec = 5;
                   d.retentionDays = 14;
                   d.tavi.closeAt = QStringLiteral("7:5");
                   d.tavi.models.pass = QStringLiteral("acme/m1");
               }));
        auto* cadence = s.part<QComboBox>("sampleSec");
        QCOMPARE(items(cadence),
                 QStringList({"every 3 s (default)", "every 5 s", "every 10 s", "every 30 s"}));
        QCOMPARE(cadence->currentText(), QStringLiteral("every 5 s"));
        auto* retention = s.part<QComboBox>("retentionDays");
        QCOMPARE(items(retention), QStringList({"7 days", "14 days", "30 days", "90 days"}));
        QCOMPARE(retention->currentText(), QStringLiteral("14 days"));
        auto* pass = s.part<QComboBox>("modelPass");
        QCOMPARE(items(pass),
                 QStringList({"GPT-6 Luna (cheap, default for passes)",
                              "GPT-6 Sol (careful, default for re-review)", "acme/m1"}));
        QCOMPARE(pass->currentText(), QStringLiteral("acme/m1"));
        QCOMPARE(s.part<QComboBox>("modelReview")->currentIndex(), 1);

        auto* closeAt = s.part<QTimeEdit>("closeAt");
        QCOMPARE(closeAt->time(), QTime(7, 5));
        closeAt->setTime(QTime(7, 6));
        QCOMPARE(s.rewind().draft().tavi.closeAt, QStringLiteral("07:06"));
        QCOMPARE(s.rewind().line(), QStringLiteral("saving…"));

        // Choosing an option edits the draft, also for the value already chosen.
        emit retention->activated(0);
        QCOMPARE(s.rewind().draft().retentionDays, 7);
    }

    void aCloseTimeOutOfRangeShowsTheCurrentTime() {
        SettingsFixture s;
        s.build();
        openOn(s, document([](RewindSettings& d) { d.tavi.closeAt = QStringLiteral("25:00"); }));
        const QTime shown = s.part<QTimeEdit>("closeAt")->time();
        QVERIFY(qAbs(shown.secsTo(QTime::currentTime())) < 120);
        QCOMPARE(s.rewind().draft().tavi.closeAt, QStringLiteral("25:00"));
    }

    void steppersKeepTheirBounds() {
        SettingsFixture s;
        s.build();
        openOn(s, document([](RewindSettings& d) { d.capture.sampleSec = 30; }));
        s.part<QToolButton>("advanced")->click();
        auto* check = s.part<QSpinBox>("checkEvery");
        QCOMPARE(check->value(), 30);
        check->stepUp();
        QCOMPARE(check->value(), 30);
        QVERIFY(!s.rewind().savePending()); // nothing moved, nothing to save
        check->stepDown();
        QCOMPARE(s.rewind().draft().capture.sampleSec, 29.0);
        QCOMPARE(s.part<QLabel>("checkEveryLabel")->text(), QStringLiteral("Check every 29 s"));

        auto* idle = s.part<QSpinBox>("idleAfter");
        QCOMPARE(idle->value(), 120);
        idle->stepUp();
        QCOMPARE(s.rewind().draft().capture.idleSec, 150.0);
        idle->setValue(10);
        QCOMPARE(idle->value(), 30);
        QCOMPARE(s.rewind().draft().capture.idleSec, 30.0);
        auto* pass = s.part<QSpinBox>("passMin");
        QCOMPARE(pass->singleStep(), 5);
        QCOMPARE(pass->minimum(), 10);
        QCOMPARE(pass->maximum(), 240);
    }

    void aNumberBeingTypedOutlivesASaveAnswer() {
        SettingsFixture s;
        s.build();
        const RewindSettings server = document([](RewindSettings&) {});
        openOn(s, server);
        s.part<QToolButton>("advanced")->click();

        // An earlier edit is on its way to the server.
        RewindSettings saved = server;
        saved.capture.sampleSec = 2;
        saved.version = 4;
        s.f.service.reply("PUT", kSettingsPath,
                          settingsReply(saved).withDelay(std::chrono::milliseconds(300)));
        s.part<QSpinBox>("checkEvery")->stepDown();
        s.f.time.advance(0.6);
        QTRY_COMPARE(s.f.service.requests("PUT", kSettingsPath).size(), 1);

        // Meanwhile a number is typed into another stepper and not yet taken; the answer
        // brings the document into the tab without replacing it.
        auto* idle = s.part<QSpinBox>("idleAfter");
        idle->selectAll();
        QTest::keyClicks(idle, QStringLiteral("600"));
        QTRY_COMPARE(s.rewind().line(), RewindSettingsEditor::savedLine);
        QCOMPARE(s.rewind().draft().capture.sampleSec, 2.0);
        QCOMPARE(s.part<QLabel>("checkEveryLabel")->text(), QStringLiteral("Check every 2 s"));
        QCOMPARE(idle->text(), QStringLiteral("600"));

        // Taken with Return, it is an edit like any other; later answers show it again.
        QTest::keyClick(idle, Qt::Key_Return);
        QCOMPARE(s.rewind().draft().capture.idleSec, 600.0);
        QCOMPARE(idle->value(), 600);
    }

    void visionAndCaptureSwitches() {
        SettingsFixture s;
        s.build();
        openOn(s, document([](RewindSettings&) {}));
        s.part<QToolButton>("advanced")->click();
        auto* keyframes = s.part<QSpinBox>("keyframes");
        QVERIFY(keyframes->isVisible());
        QVERIFY(
            s.part<QLabel>("taviHint")->text().contains(QStringLiteral(" and a few keyframes")));
        s.part<QCheckBox>("visionEnabled")->click();
        QVERIFY(!keyframes->isVisible());
        QVERIFY(!s.part<QLabel>("taviHint")->text().contains(QStringLiteral("keyframes")));

        // Forgetting needs capture on in the draft.
        QVERIFY(!s.part<QWidget>("forgetButtons")->isEnabled());
        s.part<QCheckBox>("captureEnabled")->click();
        QVERIFY(s.part<QWidget>("forgetButtons")->isEnabled());
        QCOMPARE(s.part<QLabel>("backlog")->text(), QStringLiteral("0 frames · 0 B"));
        QCOMPARE(s.part<QLabel>("forgetLine")->text(),
                 QStringLiteral("removes them here and on the server"));

        // One save for all of it, 0.6 s after the last change.
        s.f.time.advance(0.6);
        QTRY_COMPARE(s.f.service.requests("PUT", kSettingsPath).size(), 1);
        const QJsonObject sent = s.f.service.requests("PUT", kSettingsPath).first().json();
        QCOMPARE(sent.value("capture").toObject().value("enabled"), QJsonValue(true));
        QCOMPARE(sent.value("tavi").toObject().value("vision").toObject().value("enabled"),
                 QJsonValue(false));
    }

    void organizationRefusal() {
        SettingsFixture s;
        s.build();
        s.f.service.reply("GET", kSettingsPath,
                          settingsReply(document([](RewindSettings&) {}), false));
        s.showTab(QStringLiteral("Rewind"));
        QTRY_VERIFY(s.rewind().orgForbidden());
        QVERIFY(!s.part<QCheckBox>("captureEnabled")->isEnabled());
        QCOMPARE(s.part<QLabel>("rewindHint")->text(),
                 QStringLiteral("turned off by your organization — an admin can allow Rewind"));
        QVERIFY(s.part<QCheckBox>("taviEnabled")->isEnabled());
    }

    void neverCaptureRows() {
        SettingsFixture s;
        s.build();
        openOn(s, document([](RewindSettings& d) {
                   d.capture.exclusions.sites = {QStringLiteral("example.org")};
               }));
        auto* rows = s.part<QWidget>("neverCapture");
        const auto labels = [rows] {
            QStringList texts;
            for (QLabel* label : rows->findChildren<QLabel*>())
                if (label->isVisible()) texts << label->text();
            return texts;
        };
        for (const char* name :
             {"1Password", "Bitwarden", "KeePassXC", "KWalletManager", "Passwords and Keys",
              "Private and incognito windows", "example.org"})
            QTRY_VERIFY2(labels().contains(QLatin1String(name)), qPrintable(labels().join('|')));
        // Not the original platform's own programs, which no Linux desktop has.
        for (const char* name : {"Passwords", "Keychain Access"})
            QVERIFY2(!labels().contains(QLatin1String(name)), qPrintable(labels().join('|')));

        auto* field = s.part<QLineEdit>("siteField");
        auto* add = s.part<QPushButton>("addSite");
        QVERIFY(!add->isEnabled());
        field->setText(QStringLiteral("  "));
        QVERIFY(add->isEnabled()); // blanks are text: the model decides
        add->click();
        QCOMPARE(s.rewind().line(), QStringLiteral("type a domain, e.g. example.com"));
        QCOMPARE(field->text(), QStringLiteral("  "));
        field->setText(QStringLiteral("https://WWW.News.Example.com/today"));
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(field->text(), QString());
        QCOMPARE(s.rewind().draft().capture.exclusions.sites,
                 QStringList({"example.org", "news.example.com"}));
        QTRY_VERIFY(labels().contains(QStringLiteral("news.example.com")));

        // The remove button of a row takes that row away.
        auto* remove = rows->findChild<QPushButton*>(QStringLiteral("removeSite example.org"));
        QVERIFY(remove);
        remove->click();
        QCOMPARE(s.rewind().draft().capture.exclusions.sites,
                 QStringList{QStringLiteral("news.example.com")});
        QTRY_VERIFY(!labels().contains(QStringLiteral("example.org")));
    }

    void applicationsFromTheChooser() {
        SettingsFixture s;
        s.build();
        openOn(s, document([](RewindSettings&) {}));
        const QString folder = s.f.home.filePath(QStringLiteral(".local/share/applications"));
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(writeFile(folder + QStringLiteral("/org.example.Calculator.desktop"),
                          "[Desktop Entry]\nType=Application\nName=Calculator\n"
                          "Name[de]=Rechner\nExec=calc\n"));

        auto* tab = s.host->window()->findChild<RewindTab*>();
        QVERIFY(tab);
        // The chooser gives desktop-file ids; a built-in one is refused with its name.
        tab->chooseApplications = [&](QWidget*) {
            return QStringList{"org.example.Calculator", "kde-notes", "com.bitwarden.desktop"};
        };
        s.part<QPushButton>("addApp")->click();
        QCOMPARE(s.rewind().draft().capture.exclusions.apps,
                 QStringList({"org.example.Calculator", "kde-notes"}));
        QCOMPARE(s.rewind().line(), QStringLiteral("Bitwarden is always excluded"));
        // Listed under the desktop file's name.
        QCOMPARE(RewindSettingsModel::appName(QStringLiteral("org.example.Calculator")),
                 QStringLiteral("Calculator"));
        QCOMPARE(RewindSettingsModel::appName(QStringLiteral("com.apple.keychainaccess")),
                 QStringLiteral("Keychain Access"));
        QCOMPARE(RewindSettingsModel::appName(QStringLiteral("unknown.app")),
                 QStringLiteral("unknown.app"));
        QVERIFY(s.part<QWidget>("neverCapture")
                    ->findChild<QPushButton*>(QStringLiteral("removeApp org.example.Calculator")));
    }
};

QTEST_MAIN(TestRewindTab)
#include "TestRewindTab.moc"
