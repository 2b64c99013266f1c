#pragma once

#include <QString>

#include <functional>

namespace razu {

// Turns SIGTERM into an orderly quit with a deadline. The signal's handler only writes a
// byte to a pipe; a thread of its own reads the pipe, so a SIGTERM is acted on even while
// the main thread is stuck. For each signal the thread (a) queues `onQuit` on the main
// thread and (b) two seconds later removes the presence marker and ends the process with
// status 0, whether or not the orderly quit has finished by then.
//
// Children started later keep the default SIGTERM action: exec resets a handled signal,
// and nothing is left blocked in the signal mask they inherit.
class SigtermWatcher {
public:
    // Installs the handler. Call first thing in main, so a SIGTERM during start-up is not
    // lost and does not end the process before the marker is written. Idempotent.
    static void install();

    // Starts the watching thread: the marker folder is copied, nothing else is kept.
    // Call once, on the main thread, with the application object in place.
    static void start(const QString& presenceDir, std::function<void()> onQuit,
                      double deadlineSeconds = 2.0);
};

} // namespace razu
