#include "app/settings/RewindSettingsModel.h"
#include "app/settings/SettingsModel.h"
#include "app/shell/LoginItem.h"
#include "app/shell/SettingsHost.h"
#include "support/ClientFixture.h"

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QWidget>

using namespace razu;
using namespace razu::test;

namespace {

std::unique_ptr<SettingsHost> makeHost(ClientFixture& f) {
    return std::make_unique<SettingsHost>(
        std::make_unique<SettingsModel>(f.account, nullptr, nullptr),
        std::make_unique<RewindSettingsModel>(nullptr, nullptr, nullptr));
}

template <typename T> T* part(SettingsHost& host, const char* name) {
    return host.window()->findChild<T*>(QString::fromLatin1(name));
}

} // namespace

Q_DECLARE_METATYPE(RewindAPIError)

class TestSettings : public QObject {
    Q_OBJECT
private slots:
    void describe_data() {
        QTest::addColumn<RewindAPIError>("error");
        QTest::addColumn<QString>("line");
        const QString longText = QString(500, u'é');
        QTest::newRow("not signed in") << RewindAPIError::notSignedIn("whatever")
                                       << "sign in (Account tab) to sync Rewind settings";
        QTest::newRow("transport")
            << RewindAPIError::transport("timed out")
            << "brisquel unreachable \u2014 kept on this Mac, retrying later";
        QTest::newRow("invalid") << RewindAPIError::invalid("bad sample") << "bad sample";
        QTest::newRow("invalid, long") << RewindAPIError::invalid(longText) << longText.left(120);
        QTest::newRow("refused by the organization")
            << RewindAPIError::refused("rewind_forbidden", "detail")
            << "turned off by your organization";
        QTest::newRow("refused otherwise")
            << RewindAPIError::refused("rewind_quota", "detail") << "refused: rewind_quota";
        QTest::newRow("http") << RewindAPIError::http(502, "body")
                              << "the server answered HTTP 502";
        QTest::newRow("decode") << RewindAPIError::decode("x")
                                << "could not read the server's answer";
        QTest::newRow("conflict") << RewindAPIError::conflict()
                                  << "changed elsewhere \u2014 reopen Settings to see the latest";
    }
    void describe() {
        QFETCH(RewindAPIError, error);
        QFETCH(QString, line);
        QCOMPARE(RewindSettingsModel::describe(error), line);
    }

    void showBuildsOneWindowAndRefreshes() {
        ClientFixture f;
        f.start(false);
        auto host = makeHost(f);
        QVERIFY(!host->window());
        host->show();
        QWidget* window = host->window();
        QVERIFY(window);
        QCOMPARE(window->windowTitle(), QStringLiteral("Brisquel Vuze \u2014 Settings"));
        QCOMPARE(window->size(), QSize(520, 420));
        QVERIFY(window->isVisible());
        QCOMPARE(part<QLabel>(*host, "statusLine")->text(), f.account->statusLine());
        QVERIFY(part<QPushButton>(*host, "signOut")->isEnabled());

        window->close();
        QVERIFY(!window->isVisible());
        f.keychain->set("brisquel", f.service.origin(), platform::KeychainLookup::absent());
        f.account->invalidateToken();
        host->show();
        QCOMPARE(host->window(), window);
        QVERIFY(window->isVisible());
        QVERIFY(!part<QPushButton>(*host, "signOut")->isEnabled());
        QCOMPARE(part<QLabel>(*host, "statusLine")->text(), f.account->statusLine());
    }

    void closingStopsARunningSignIn() {
        ClientFixture f;
        f.service.reply("POST", "/api/v1/cli/auth",
                        FakeReply::status(500).withDelay(std::chrono::milliseconds(300)));
        f.start(false);
        auto host = makeHost(f);
        host->show();
        auto* signIn = part<QPushButton>(*host, "signIn");
        QCOMPARE(signIn->text(), QStringLiteral("Sign In\u2026"));
        signIn->click();
        QVERIFY(host->model().dancing());
        QCOMPARE(signIn->text(), QStringLiteral("Cancel"));
        QVERIFY(f.service.waitForRequests(1));

        host->window()->close();
        QVERIFY(!host->model().dancing());
        QVERIFY(host->model().danceLine().isEmpty());
        host->show();
        QCOMPARE(signIn->text(), QStringLiteral("Sign In\u2026"));
    }

    void startAtLoginShowsWhatTheSystemSays() {
        ClientFixture f;
        f.start(false);
        auto host = makeHost(f);
        host->show();
        auto* toggle = part<QCheckBox>(*host, "startAtLogin");
        QVERIFY(!toggle->isChecked());
        toggle->click();
        QVERIFY(LoginItem::isEnabled());
        QVERIFY(toggle->isChecked());
        toggle->click();
        QVERIFY(!LoginItem::isEnabled());
        QVERIFY(!toggle->isChecked());

        // The entry cannot be written: the switch stays off and says why.
        QVERIFY(QDir().mkpath(LoginItem::desktopFile()));
        toggle->click();
        QVERIFY(!toggle->isChecked());
        auto* hint = part<QLabel>(*host, "loginHint");
        QVERIFY(!hint->text().isEmpty());
        QCOMPARE(host->model().loginHint(), hint->text());
    }
};

QTEST_MAIN(TestSettings)
#include "TestSettings.moc"
