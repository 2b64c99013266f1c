#pragma once

#include "core/hub/HubTransport.h"

#include <QObject>

#include <memory>

class QNetworkAccessManager;
class QNetworkRequest;

namespace razu {

// The hub store's network: one session of its own (no cache, no cookies, redirects never
// followed), the requests exactly as the store decided them, POSTs sent at most once, and
// bodies over their cap cut off. Main thread; nothing is reported once it is gone.
class HubNetwork final : public HubTransport {
public:
    HubNetwork();
    ~HubNetwork() override;

    void send(const HubRequest& request, std::function<void(const HubResponse&)> done) override;
    std::unique_ptr<Stream> open(const HubRequest& request, StreamEvents events) override;

    static QNetworkRequest build(const HubRequest& request);

private:
    std::unique_ptr<QNetworkAccessManager> session_;
    // The context of every reply's connections: gone first, so no answer arrives while the
    // session winds down.
    std::unique_ptr<QObject> context_;
};

} // namespace razu
