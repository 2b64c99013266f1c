#pragma once

#include "core/rewind/RewindGate.h"
#include "core/rewind/RewindSettings.h"
#include "core/rewind/RewindState.h"
#include "core/service/OutboxStore.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace razu {

// The service's day replies are read leniently: keys are matched exactly and unknown keys
// are ignored; a required key must be there with the right JSON type; a defaulted key that
// is missing or null takes its default, but a value of another JSON type fails the object
// and everything that holds it; a tolerant key turns anything unreadable into its default.
// A failed decode gives nothing and, when asked, the reason in `error`.

// What the service knows about Rewind for this user today ("rewind" in the diary status).
struct RewindStatus {
    // The assistant persona's passes over the Rewind material ("rewind" → "tavi").
    struct Tavi {
        // "enabled": absent means the service did not say, which is not the same as false.
        std::optional<bool> enabled = std::nullopt;
        std::optional<QString> blocked = std::nullopt;    // "blocked": why the persona is idle
        std::optional<QString> lastPassAt = std::nullopt; // "lastPassAt": RFC 3339 text
        std::optional<QString> nextPassAt = std::nullopt; // "nextPassAt": RFC 3339 text
        qint64 missed = 0;                                // "missed"
        qint64 open = 0;                                  // "open"
        qint64 workNotOptedIn = 0; // "dropped" → "workNotOptedIn", tolerant

        // The line that explains an idle persona; nothing when no code is given.
        std::optional<QString> blockedLine() const;

        static std::optional<Tavi> fromJson(const QJsonObject& object, QString* error = nullptr);

        bool operator==(const Tavi&) const = default;
    };

    bool enabled = false; // "enabled": switched on in the server settings
    bool allowed = true;  // "allowed": the organization allows Rewind
    std::optional<qint64> settingsVersion = std::nullopt; // "settingsVersion"
    qint64 frames = 0;                                    // "frames": frames held for today
    qint64 activeSec = 0;                              // "activeSec": seconds of captured activity
    std::optional<QString> lastFrameAt = std::nullopt; // "lastFrameAt": RFC 3339 text
    std::optional<Tavi> tavi = std::nullopt;           // "tavi"

    // Whether this status shows that the local settings or the local belief about the
    // organization's block are stale, so the settings should be fetched again. A missing
    // settingsVersion never counts as a difference.
    bool outdates(const RewindSettings& settings, bool orgForbidden) const;

    static std::optional<RewindStatus> fromJson(const QJsonObject& object,
                                                QString* error = nullptr);

    bool operator==(const RewindStatus&) const = default;
};

// The state of the user's diary for today: the reply of "api/v1/diary/status".
struct DiaryStatus {
    QString date;                                      // "date": today as the service names it
    QString board;                                     // "board": slug of today's diary board
    QString title;                                     // "title"
    QString url;                                       // "url": the board's address
    bool exists = false;                               // "exists": today's board has been created
    qint64 cards = 0;                                  // "cards"
    qint64 open = 0;                                   // "open"
    qint64 working = 0;                                // "working"
    QString tavi;                                      // "tavi": the persona's state, e.g. "idle"
    std::optional<QString> lastEntry = std::nullopt;   // "last_entry": RFC 3339 text
    std::optional<QString> reviewNote = std::nullopt;  // "review_note"
    std::optional<RewindStatus> rewind = std::nullopt; // "rewind"

    // lastEntry as an instant. Only whole seconds are accepted here: a time written with a
    // fraction, like an unparsable one, gives nothing.
    std::optional<QDateTime> lastEntryDate() const;

    static std::optional<DiaryStatus> fromJson(const QJsonObject& object, QString* error = nullptr);
    // Bytes that must hold one JSON object.
    static std::optional<DiaryStatus> decode(const QByteArray& bytes, QString* error = nullptr);

    bool operator==(const DiaryStatus&) const = default;
};

// The local Rewind state the hub shows next to the service's view. Compared whole, so the
// hub rebuilds only when something it shows has changed.
struct RewindRowInput {
    bool enabled;                // capture is switched on in the local settings
    RewindGate::Verdict verdict; // the capture gate's current verdict
    bool orgForbidden;           // as the capture engine last learned
    qint64 framesToday;          // frames this machine handed to the outbox today
    qint64 bufferedFrames;       // Rewind frames waiting in the outbox
    qint64 bufferedBytes;        // their total size
    std::optional<QString> lastError = std::nullopt; // the capture engine's last error

    RewindRowInput(bool enabled, RewindGate::Verdict verdict, bool orgForbidden, qint64 framesToday,
                   qint64 bufferedFrames, qint64 bufferedBytes,
                   std::optional<QString> lastError = std::nullopt);

    // Built whenever the capture state changes. The buffered counts start at 0: the outbox
    // knows them, not the engine.
    static RewindRowInput fromCapture(bool captureEnabled, const RewindCaptureState& state);

    // A copy whose buffered counts are the outbox's waiting frames and their bytes.
    RewindRowInput withBuffered(const OutboxStore::Snapshot& snapshot) const;

    bool operator==(const RewindRowInput&) const = default;
};

} // namespace razu
