#pragma once

#include <QDateTime>

#include <functional>
#include <memory>

namespace razu {

// The current time. Everything that reads the time takes a Clock, so tests can run on
// virtual time instead of sleeping.
class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0; // UTC
};

// Runs a piece of work once after a delay. Where the work runs is the implementation's
// choice; callers that need a particular queue hop there from the work.
class Scheduler {
public:
    virtual ~Scheduler() = default;
    virtual void after(double seconds, std::function<void()> work) = 0;
};

// A source of uniformly distributed numbers.
class RandomSource {
public:
    virtual ~RandomSource() = default;
    // A number from the closed range lo...hi.
    virtual double uniform(double lo, double hi) = 0;
};

// The real implementations, shared by the whole process.
Clock& systemClock();
// Runs work on the shared thread pool after the delay.
Scheduler& globalScheduler();
RandomSource& systemRandom();

} // namespace razu
