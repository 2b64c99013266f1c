#pragma once

#include <QtGlobal>

#include <functional>

namespace razu {

// Queues work onto the main thread's event loop ("the main queue"). Always asynchronous,
// also when called from the main thread, so callbacks never run inside their caller.
// Any thread. Once the application object starts going away the main queue is closed:
// work still waiting is dropped (destroyed on the main thread, so what it held is
// released while the other queues can still stop) and work queued later is dropped at once.
void onMain(std::function<void()> work);

// Runs work at once when already on the main thread, else queues it there.
void onMainNow(std::function<void()> work);

// True when the caller runs on the main thread.
bool isMainThread();

} // namespace razu

// Guards an entry point that must only be called on the main thread (debug builds).
#define RAZU_ASSERT_MAIN_THREAD()                                                                  \
    Q_ASSERT_X(::razu::isMainThread(), Q_FUNC_INFO, "called off the main thread")
