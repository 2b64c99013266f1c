#include "support/ClientFixture.h"

#include "app/shell/Notifier.h"

#include <QCoreApplication>

namespace razu::test {

ClientFixture::ClientFixture()
    : defaults(std::make_unique<Defaults>(home.filePath(QStringLiteral("defaults.conf")))) {
    environment.insert(QStringLiteral("BRISQUEL_URL"), service.origin());
    keychain->setToken(service.origin(), QStringLiteral("tok-1"));
    notifier = std::make_shared<Notifier>(Notifier::Dependencies{notes, &time, &time});
}

ClientFixture::~ClientFixture() {
    client.reset();
    account.reset();
    QCoreApplication::processEvents();
}

void ClientFixture::start(bool withClient) {
    Account::Dependencies deps;
    deps.keychain = keychain;
    deps.environment = environment;
    deps.defaults = defaults.get();
    deps.configDirectory = configDir();
    deps.notifier = notifier;
    account = Account::create(deps);
    if (!withClient) return;

    OutboxStore::Environment outbox;
    outbox.clock = &time;
    outbox.schedule = [this](double seconds, std::function<void()> work) {
        time.after(seconds, std::move(work));
    };
    RazuClient::Dependencies clientDeps;
    clientDeps.account = account;
    clientDeps.defaults = defaults.get();
    clientDeps.notifier = notifier;
    clientDeps.outboxDirectory = outboxDir();
    clientDeps.outboxEnvironment = outbox;
    clientDeps.uploadTimeoutSeconds = uploadTimeout;
    client = RazuClient::create(clientDeps);
}

} // namespace razu::test
