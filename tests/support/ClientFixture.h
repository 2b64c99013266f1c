#pragma once

#include "app/service/Account.h"
#include "app/service/RazuClient.h"
#include "app/shell/Notifier.h"
#include "core/base/Defaults.h"
#include "support/FakeKeychain.h"
#include "support/FakeService.h"
#include "support/RecordingNotifications.h"
#include "support/TempHome.h"
#include "support/VirtualTime.h"

#include <QImage>
#include <QJsonObject>
#include <QList>

#include <memory>
#include <utility>

namespace razu::test {

// An account and upload client talking to a fake service, with a fake keychain, user
// defaults in a temporary home, notifications recorded and outbox retries on virtual time.
struct ClientFixture {
    ClientFixture();
    ~ClientFixture();

    // Builds the account (and, when asked, the client). The token is stored under the
    // fake service's origin unless the test changed the keychain first.
    void start(bool withClient = true);

    QString configDir() const { return home.filePath(QStringLiteral(".config/brisquel")); }
    QString outboxDir() const { return home.filePath(QStringLiteral("outbox")); }

    TempHome home;
    FakeService service;
    std::shared_ptr<FakeKeychain> keychain = std::make_shared<FakeKeychain>();
    std::unique_ptr<Defaults> defaults;
    Auth::Environment environment;
    VirtualTime time;
    std::shared_ptr<RecordingNotifications> notes = std::make_shared<RecordingNotifications>();
    std::shared_ptr<Notifier> notifier;
    std::shared_ptr<Account> account;
    std::shared_ptr<RazuClient> client;
    double uploadTimeout = 20;
};

// The frame uploads the fixture's service received: the metadata JSON and the JPEG of each.
QList<std::pair<QJsonObject, QImage>> uploadedFrames(const ClientFixture& f);

} // namespace razu::test
