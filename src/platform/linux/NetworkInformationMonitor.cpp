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
    QObject::disconnect(connection_);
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
    connection_ = QObject::connect(info, &QNetworkInformation::reachabilityChanged, info,
                                   [onUpdate](QNetworkInformation::Reachability reachability) {
                                       onUpdate(usable(reachability));
                                   });
    onUpdate(usable(info->reachability()));
    return true;
}

} // namespace razu::platform
