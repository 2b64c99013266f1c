#pragma once

namespace razu::platform {

// While one of these lives on a thread, the OpenMP parallel regions that thread enters (in
// the libraries it calls, built with GCC's OpenMP) run on that thread alone, one pass of the
// region's body, each section of a `sections` region once and in order, without a call
// into the OpenMP runtime. Other threads, and this thread outside the scope, get the
// runtime's own teams. Scopes nest.
//
// The text engine enters a parallel region for every step of its line network, tens of
// thousands a frame. Even a team of one thread costs the runtime a team set up and taken
// down and a wake-up system call at its end barrier; on one thread that was about a sixth of
// a frame's CPU time. The application reads frames on one thread of its own by design.
class SerialOpenMpScope {
public:
    SerialOpenMpScope();
    ~SerialOpenMpScope();
    SerialOpenMpScope(const SerialOpenMpScope&) = delete;
    SerialOpenMpScope& operator=(const SerialOpenMpScope&) = delete;
};

// How many parallel regions (plain and `sections`) this thread has run by itself here so far.
// The definitions only work for a library built against GCC's runtime with these entry
// points; a test that reads text through the engine checks that its regions still come here.
unsigned long serialOpenMpRegionsOnThisThread();

} // namespace razu::platform
