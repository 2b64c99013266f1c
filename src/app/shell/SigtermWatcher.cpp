#include "app/shell/SigtermWatcher.h"

#include "core/base/Log.h"
#include "core/base/MainQueue.h"
#include "core/shell/PresenceMarker.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

namespace razu {
namespace {

int pipeFds[2] = {-1, -1};

extern "C" void onSigterm(int) {
    const int saved = errno;
    const char byte = 1;
    // A full pipe already holds a wake-up; nothing more to do.
    [[maybe_unused]] const ssize_t n = ::write(pipeFds[1], &byte, 1);
    errno = saved;
}

} // namespace

void SigtermWatcher::install() {
    if (pipeFds[0] >= 0) return;
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        logLine(
            QStringLiteral("SIGTERM pipe failed: %1").arg(QString::fromLocal8Bit(strerror(errno))));
        return;
    }
    ::fcntl(pipeFds[1], F_SETFL, O_NONBLOCK);
    struct sigaction action {};
    action.sa_handler = onSigterm;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
}

void SigtermWatcher::start(const QString& presenceDir, std::function<void()> onQuit,
                           double deadlineSeconds) {
    install();
    if (pipeFds[0] < 0) return;
    const int readFd = pipeFds[0];
    std::thread([readFd, presenceDir, onQuit = std::move(onQuit), deadlineSeconds] {
        bool watchdogArmed = false;
        for (;;) {
            char byte = 0;
            const ssize_t n = ::read(readFd, &byte, 1);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return;
            if (onQuit) onMain(onQuit);
            if (watchdogArmed) continue;
            watchdogArmed = true;
            std::thread([presenceDir, deadlineSeconds] {
                std::this_thread::sleep_for(std::chrono::duration<double>(deadlineSeconds));
                PresenceMarker::remove(presenceDir);
                ::_exit(0);
            }).detach();
        }
    }).detach();
}

} // namespace razu
