#pragma once

#include <functional>

namespace razu {

// Queues work onto the main thread's event loop ("the main queue"). Always asynchronous,
// also when called from the main thread, so callbacks never run inside their caller.
void onMain(std::function<void()> work);

// True when the caller runs on the main thread.
bool isMainThread();

} // namespace razu
