#pragma once

#include <functional>
#include <memory>

namespace razu {

// Watches whether the network is usable. A hint only: callers still handle failures.
class NetworkPathMonitor {
public:
    virtual ~NetworkPathMonitor() = default;

    // Starts watching. onUpdate receives whether the network is usable: once right after
    // the start with the current state, then on every change of the path (whether it is
    // usable, or the medium it runs over), also when it stays usable; on the thread that
    // called start(). Returns false when the system offers no way to watch the network;
    // onUpdate is then never called.
    virtual bool start(std::function<void(bool usable)> onUpdate) = 0;
};

using NetworkPathMonitorFactory = std::function<std::unique_ptr<NetworkPathMonitor>()>;

} // namespace razu
