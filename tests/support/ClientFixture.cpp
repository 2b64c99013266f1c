#include "support/ClientFixture.h"

#include "app/shell/Notifier.h"

#include <QCoreApplication>
#include <QJsonDocument>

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

QList<std::pair<QJsonObject, QImage>> uploadedFrames(const ClientFixture& f) {
    QList<std::pair<QJsonObject, QImage>> frames;
    for (const RecordedRequest& request : f.service.requests()) {
        const auto parts = splitMultipart(request);
        if (!parts) continue;
        QJsonObject meta;
        QImage image;
        for (const MultipartPart& part : *parts) {
            if (part.name() == "frame") meta = QJsonDocument::fromJson(part.body).object();
            if (part.contentType() == "image/jpeg") image.loadFromData(part.body, "JPEG");
        }
        if (!meta.isEmpty()) frames.append({meta, image});
    }
    return frames;
}

} // namespace razu::test
