#pragma once

#include "core/service/OutboxTypes.h"
#include "core/settings/SettingsTab.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTimeZone>
#include <QUrl>

#include <optional>
#include <utility>
#include <variant>

namespace razu {

// What a palette line captures: a note, or the lines of a todo list.
struct PaletteCapture {
    struct Note {
        QString text;
        bool operator==(const Note&) const = default;
    };
    struct Todo {
        QStringList items;
        bool operator==(const Todo&) const = default;
    };

    std::variant<Note, Todo> value;

    static PaletteCapture note(QString text) { return {Note{std::move(text)}}; }
    static PaletteCapture todo(QStringList items) { return {Todo{std::move(items)}}; }

    // The one outbox part that carries the capture: a note as text, a todo list as one
    // todo text with a line per item.
    SpoolPart spoolPart() const {
        if (const auto* todo = std::get_if<Todo>(&value))
            return SpoolPart::todo(todo->items.join(QLatin1Char('\n')));
        return SpoolPart::text(std::get<Note>(value).text);
    }

    bool operator==(const PaletteCapture&) const = default;
};

// What the hub can ask of the meeting recorder.
enum class MeetingVerb { record, stop, pause };

// What the hub can ask of Rewind.
struct RewindVerb {
    // Paused until the date; without one, until the user resumes.
    struct Pause {
        std::optional<QDateTime> until;
        bool operator==(const Pause&) const = default;
    };
    // Drops the last minutes of the Rewind memory.
    struct Forget {
        qint64 minutes = 0;
        bool operator==(const Forget&) const = default;
    };
    struct Resume {
        bool operator==(const Resume&) const = default;
    };
    // Opens today's Rewind page.
    struct Open {
        bool operator==(const Open&) const = default;
    };

    std::variant<Pause, Forget, Resume, Open> value;

    static RewindVerb pause(std::optional<QDateTime> until = std::nullopt) {
        return {Pause{std::move(until)}};
    }
    static RewindVerb forget(qint64 minutes) { return {Forget{minutes}}; }
    static RewindVerb resume() { return {Resume{}}; }
    static RewindVerb open() { return {Open{}}; }

    bool operator==(const RewindVerb&) const = default;
};

// One thing the user asked the hub to do, from a row, a palette command, a header button
// or a notification. The application delegate performs it.
struct HubAction {
    // A page of the service: a path under the base URL, or an absolute URL.
    struct OpenBoard {
        QString path;
        bool operator==(const OpenBoard&) const = default;
    };
    struct Capture {
        PaletteCapture capture;
        bool operator==(const Capture&) const = default;
    };
    struct Meeting {
        MeetingVerb verb;
        bool operator==(const Meeting&) const = default;
    };
    // A meeting entry to file as a task.
    struct Promote {
        QString cardID;
        bool operator==(const Promote&) const = default;
    };
    struct Rewind {
        RewindVerb verb;
        bool operator==(const Rewind&) const = default;
    };
    struct RetryOutbox {
        bool operator==(const RetryOutbox&) const = default;
    };
    struct CaptureArea {
        bool operator==(const CaptureArea&) const = default;
    };
    struct CaptureScreen {
        bool operator==(const CaptureScreen&) const = default;
    };
    struct CaptureClipboard {
        bool operator==(const CaptureClipboard&) const = default;
    };
    // The settings window, on the tab the prompt names; absent: as the user left it.
    struct OpenSettings {
        std::optional<SettingsTab> tab;
        bool operator==(const OpenSettings&) const = default;
    };

    std::variant<OpenBoard, Capture, Meeting, Promote, Rewind, RetryOutbox, CaptureArea,
                 CaptureScreen, CaptureClipboard, OpenSettings>
        value;

    static HubAction openBoard(QString path) { return {OpenBoard{std::move(path)}}; }
    static HubAction capture(PaletteCapture capture) { return {Capture{std::move(capture)}}; }
    static HubAction meeting(MeetingVerb verb) { return {Meeting{verb}}; }
    static HubAction promote(QString cardID) { return {Promote{std::move(cardID)}}; }
    static HubAction rewind(RewindVerb verb) { return {Rewind{std::move(verb)}}; }
    static HubAction retryOutbox() { return {RetryOutbox{}}; }
    static HubAction captureArea() { return {CaptureArea{}}; }
    static HubAction captureScreen() { return {CaptureScreen{}}; }
    static HubAction captureClipboard() { return {CaptureClipboard{}}; }
    static HubAction openSettings(std::optional<SettingsTab> tab = std::nullopt) {
        return {OpenSettings{tab}};
    }

    bool operator==(const HubAction&) const = default;
};

// One row of the hub. Rows compare by every field; the panel keys its row views by id
// alone, so two rows that differ only in, say, dim are one row drawn differently.
struct HubRow {
    QString id; // unique within its section; command rows start with "cmd-"
    QString text;
    std::optional<QString> hint;     // a hot-key label, a count or a state word
    std::optional<HubAction> action; // absent: tapping the row does nothing by itself
    bool dim = false;
    std::optional<QUrl> face;     // a picture at the row's start; may be relative to the base
    std::optional<QString> trail; // a short label at the row's end

    bool operator==(const HubRow&) const = default;
};

// A titled list of rows, such as "dnes" / "DNES".
struct HubSection {
    QString id;    // lower case
    QString title; // upper case
    QList<HubRow> rows;

    bool operator==(const HubSection&) const = default;
};

// The hot-key labels and the voice readiness that rows and palette commands show.
struct CaptureHints {
    // A chord's label is empty (or absent) when the chord cannot fire in this session.
    QString area;
    QString screen;
    QString clipboard;
    QString voice;
    bool voiceReady = false;            // the speech model is downloaded
    std::optional<QString> meeting;     // absent when no meeting chord is bound
    std::optional<QString> rewindPause; // absent when that chord is unbound or not in force
    // What this desktop does not allow and what to do instead (no global hot keys...).
    std::optional<QString> desktopLimit;
    // Why this desktop takes no area or screen snaps for the program: their rows and
    // commands are left out and this line says why. Absent where it takes them.
    std::optional<QString> snapsLimit;

    bool operator==(const CaptureHints&) const = default;
};

// Counts consecutive failed refreshes, so one failed round does not call the service
// unreachable.
class Breaker {
public:
    explicit Breaker(int threshold)
        : threshold_(threshold) {}

    int threshold() const { return threshold_; }
    int consecutiveFailures() const { return consecutiveFailures_; }
    bool isOpen() const { return consecutiveFailures_ >= threshold_; }

    void recordSuccess() { consecutiveFailures_ = 0; }
    void recordFailure() { ++consecutiveFailures_; }

    bool operator==(const Breaker&) const = default;

private:
    int threshold_;
    int consecutiveFailures_ = 0;
};

// The pure builders of the hub's rows and sections; these are the short texts they share.
namespace HubViewModel {

// The dot on the status item.
enum class StatusItemState { plain, attention };

// How long ago date was: "now" under 5 s (and for dates in the future), then 42s, 7m, 3h,
// 2d, truncated.
QString ageLabel(const QDateTime& date, const QDateTime& now);

// "0 m" ... "59 m", then "2 h" or "1 h 5 m"; negative counts give "0 m".
QString durationLabel(qint64 seconds);

// The time of day of date in the zone's calendar: "HH:mm" today, "tomorrow HH:mm", else
// "d MMM HH:mm" with English month names and a 24-hour clock whatever the user's locale.
QString clockLabel(const QDateTime& date, const QDateTime& now, const QTimeZone& calendar);

// 1023 B, 1.5 KB, 10 KB, 5 MB ... up to TB; negative counts give "0 B".
QString byteLabel(qint64 bytes);

// The glyph of a spool item kind; unknown kinds (compared case-sensitively) give a bullet.
QString glyph(const QString& kind);

// "sending" before the first attempt, "×2 · in 14s" while a retry waits, else
// "×3 · retrying".
QString retryLabel(qint64 attempts, const std::optional<QDateTime>& nextRetry,
                   const QDateTime& now);

} // namespace HubViewModel

} // namespace razu
