#include "platform/linux/NetworkInformationMonitor.h"

#include "core/base/Log.h"

#include <QNetworkInformation>

namespace razu::platform {
namespace {

bool usable(QNetworkInformation::Reachability reachability) {
    // A service on the local network is reachable without the internet, so any link counts.
    switch (reachability) {
    case QNetworkInformation::Reachability::Local:
    case QNetworkInformation::Reachability::Site:
    case QNetworkInformation::Reachability::Online:
        return true;
    case QNetworkInformation::Reachability::Disconnected:
    case QNetworkInformation::Reachability::Unknown:
        break;
    }
    return false;
}

} // namespace

NetworkInformationMonitor::~NetworkInformationMonitor() {
    for (const QMetaObject::Connection& connection : connections_)
        QObject::disconnect(connection);
}

std::unique_ptr<NetworkPathMonitor> NetworkInformationMonitor::create() {
    return std::make_unique<NetworkInformationMonitor>();
}

bool NetworkInformationMonitor::start(std::function<void(bool usable)> onUpdate) {
    if (!QNetworkInformation::instance() && !QNetworkInformation::loadDefaultBackend() &&
        !QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability)) {
        logLine(QStringLiteral("no network information backend; the outbox retries on its timers"));
        return false;
    }
    QNetworkInformation* info = QNetworkInformation::instance();
    // Any change of the path counts, not only of reachability: a move from one medium to
    // another (cable to Wi-Fi) leaves the network reachable throughout, yet connections made
    // over the old one may be dead, so waits end then too.
    const auto update = [info, onUpdate] { onUpdate(usable(info->reachability())); };
    connections_ = {
        QObject::connect(info, &QNetworkInformation::reachabilityChanged, info, update),
        QObject::connect(info, &QNetworkInformation::transportMediumChanged, info, update),
    };
    update();
    return true;
}

} // namespace razu::platform
