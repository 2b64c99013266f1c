#pragma once

#include "platform/AreaSelector.h"
#include "platform/CalendarStore.h"
#include "platform/ScreenGrabber.h"
#include "platform/ScreenLookups.h"

#include <QColor>
#include <QImage>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace razu::test {

// Screen look-ups that answer what the test set. Any thread.
class FakeScreenLookups final : public platform::ScreenLookups {
public:
    std::optional<QString> unavailableReason() const override { return std::nullopt; }
    QList<platform::DisplayInfo> displays() override {
        std::lock_guard lock(mutex);
        return displayList;
    }
    quint32 focusedDisplayID() override {
        std::lock_guard lock(mutex);
        return focused;
    }
    std::optional<platform::RunningApplication> frontmostOtherApp() override {
        return std::nullopt;
    }
    std::optional<QList<RewindExclusions::ShareableWindow>> onScreenWindows() override {
        return std::nullopt;
    }
    void install() override { ++installs; }
    CaptureContext appWindow() override {
        std::lock_guard lock(mutex);
        return front;
    }

    void set(CaptureContext context) {
        std::lock_guard lock(mutex);
        front = std::move(context);
    }

    mutable std::mutex mutex;
    QList<platform::DisplayInfo> displayList;
    quint32 focused = 0;
    CaptureContext front;
    std::atomic<int> installs{0};
};

// Grabs of a plain colour in the size asked for, after the test's unavailability.
class FakeScreenGrabber final : public platform::ScreenGrabber {
public:
    std::optional<QString> unavailableReason() const override {
        std::lock_guard lock(mutex);
        return unavailable;
    }
    QImage grab(const QRect& rect) override {
        std::lock_guard lock(mutex);
        grabbed.push_back(rect);
        if (nothing) return {};
        QImage image(rect.size(), QImage::Format_RGB32);
        image.fill(QColor(40, 90, 200));
        return image;
    }

    mutable std::mutex mutex;
    std::optional<QString> unavailable;
    bool nothing = false;
    QList<QRect> grabbed;
};

// A selection that ends the way the test chose; with hold set it lasts until abandoned.
class FakeAreaSelector final : public platform::AreaSelector {
public:
    AreaSelection::Outcome select(const std::atomic<bool>& abandon) override {
        if (onSelect) onSelect();
        ++calls;
        while (hold && !abandon)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (abandon) {
            ++abandoned;
            return AreaSelection::Cancelled{};
        }
        std::lock_guard lock(mutex);
        return outcome;
    }

    std::mutex mutex;
    // Runs on the selection's thread as it starts.
    std::function<void()> onSelect;
    AreaSelection::Outcome outcome = AreaSelection::Cancelled{};
    std::atomic<bool> hold{false};
    std::atomic<int> calls{0};
    std::atomic<int> abandoned{0};
};

// A calendar store with the test's events; with the gate closed a look-up waits until it
// opens (or the store is shut down).
class FakeCalendarStore final : public platform::CalendarStore {
public:
    QList<CalendarEvent> events(const QDateTime& start, const QDateTime& end) override {
        std::unique_lock lock(mutex);
        ++calls;
        asked.push_back({start, end});
        changed.notify_all();
        changed.wait(lock, [this] { return open || shutDown; });
        return shutDown ? QList<CalendarEvent>{} : list;
    }
    void shutdown() override {
        std::lock_guard lock(mutex);
        shutDown = true;
        changed.notify_all();
    }

    void setOpen(bool value) {
        std::lock_guard lock(mutex);
        open = value;
        changed.notify_all();
    }
    void setEvents(QList<CalendarEvent> events) {
        std::lock_guard lock(mutex);
        list = std::move(events);
    }
    int callCount() const {
        std::lock_guard lock(mutex);
        return calls;
    }
    // Waits until the store has been asked count times in all.
    bool waitForCalls(int count, std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, timeout, [&] { return calls >= count; });
    }
    bool wasShutDown() const {
        std::lock_guard lock(mutex);
        return shutDown;
    }

    mutable std::mutex mutex;
    std::condition_variable changed;
    QList<CalendarEvent> list;
    QList<QPair<QDateTime, QDateTime>> asked;
    int calls = 0;
    bool open = true;
    bool shutDown = false;
};

} // namespace razu::test
