#include "support/ClientFixture.h"

#include "app/shell/Notifier.h"

#include <QCoreApplication>

namespace razu::test {

ClientFixture::ClientFixture()
    : defaults(std::make_unique<Defaults>(home.filePath(QStringLiteral("defaults.conf")))) {
    environment.insert(QStringLiteral("BRISQUEL_URL"), service.origin());
    keychain->setToken(service.origin(), QStringLiteral("tok-1"));
    Notifier::use(notes, time, time);
}

ClientFixture::~ClientFixture() {
    client.reset();
    account.reset();
    QCoreApplication::processEvents();
    Notifier::use(nullptr, systemClock(), globalScheduler());
}

void ClientFixture::start(bool withClient) {
    Account::Dependencies deps;
    deps.keychain = keychain;
    deps.environment = environment;
    deps.defaults = defaults.get();
    deps.configDirectory = configDir();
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
    clientDeps.outboxDirectory = outboxDir();
    clientDeps.outboxEnvironment = outbox;
    clientDeps.uploadTimeoutSeconds = uploadTimeout;
    client = RazuClient::create(clientDeps);
}

} // namespace razu::test
