#pragma once

#include "core/service/NetworkPathMonitor.h"

#include <QList>
#include <QMetaObject>

namespace razu::platform {

// Watches the network through Qt's network information backends (NetworkManager, else
// the reachability backend, which only knows the state at start). Reports a change of the
// reachability or of the transport medium. Create and start it on a thread with an event
// loop.
class NetworkInformationMonitor final : public NetworkPathMonitor {
public:
    ~NetworkInformationMonitor() override;
    bool start(std::function<void(bool usable)> onUpdate) override;

    static std::unique_ptr<NetworkPathMonitor> create();

private:
    QList<QMetaObject::Connection> connections_;
};

} // namespace razu::platform
