#pragma once

#include "core/shell/CaptureContext.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QTimeZone>
#include <QUrl>

#include <optional>

namespace razu {

// The Today and Days replies follow the lenient rules of the other day replies (DayWire.h):
// required keys must be there with the right JSON type, defaulted keys take their default
// when missing or null but fail on another type, and a tolerant key never fails. One bad
// element fails the list and everything that holds it. A failed decode gives nothing and,
// when asked, the reason in `error`: the problem first, then where it was found.

// One line of a todo entry.
struct TodoItem {
    QString text;      // "text"
    bool done = false; // "done"

    static std::optional<TodoItem> fromJson(const QJsonObject& object, QString* error = nullptr);

    bool operator==(const TodoItem&) const = default;
};

// One entry (card) of today's diary board; `id` is its identity in lists.
struct TodayEntry {
    // The task a meeting entry was promoted to.
    struct PromotedTask {
        QString url; // "url"

        static std::optional<PromotedTask> fromJson(const QJsonObject& object,
                                                    QString* error = nullptr);

        bool operator==(const PromotedTask&) const = default;
    };

    QString id;           // "id": sent as a whole number or as text, kept as text
    QDateTime createdAt;  // "created_at": RFC 3339, with or without a fraction
    QString kind;         // "kind": "media", "todo", "note", "voice", "meeting", "file"...
    QString caption = {}; // "caption"
    std::optional<QUrl> face = std::nullopt;              // "face": the thumbnail
    QList<TodoItem> todo = {};                            // "todo"
    std::optional<CaptureContext> context = std::nullopt; // "context": where it was captured
    double durationSec = 0;                               // "durationSec": a recording's length
    QString transcript = {}; // "transcript": "pending" or "failed" for a meeting
    // "promotedTask": anything unreadable here leaves it absent and keeps the entry.
    std::optional<PromotedTask> promotedTask = std::nullopt;

    // The symbol the timeline shows for the entry's kind.
    QString glyph() const;
    // "caption · N min · transcribing…" for a meeting, leaving out the parts that do not apply.
    QString meetingLine() const;
    // "HH:mm" of createdAt on the clock of the given zone.
    QString timeLabel(const QTimeZone& zone) const;

    static std::optional<TodayEntry> fromJson(const QJsonObject& object, QString* error = nullptr);

    bool operator==(const TodayEntry&) const = default;
};

// The reply of "api/v1/diary/today".
struct TodayResponse {
    QString date;                   // "date": today as the service names it
    QString board;                  // "board": slug of today's diary board
    QString title;                  // "title"
    QString url;                    // "url": the board's address
    bool exists = false;            // "exists"
    QString tavi;                   // "tavi": the persona's state
    bool truncated = false;         // "truncated": the service cut the list short
    QList<TodayEntry> entries = {}; // "entries", in the order the service sent them

    // The date rule every Today decode reads its dates with: a JSON string holding an RFC 3339
    // date-time, with or without fractional seconds. Anything else fails; an unreadable text
    // is reported as "not an RFC3339 date: " followed by the text.
    static std::optional<QDateTime> decodeDate(const QJsonValue& value, QString* error = nullptr);

    static std::optional<TodayResponse> fromJson(const QJsonObject& object,
                                                 QString* error = nullptr);
    // Bytes that must hold one JSON object.
    static std::optional<TodayResponse> decode(const QByteArray& bytes, QString* error = nullptr);

    bool operator==(const TodayResponse&) const = default;
};

// A past day ready for the hub's Days section; `dayKey` is its identity in lists.
struct DayCell {
    QString dayKey;    // the day's key as the service sent it
    QDateTime date;    // the start of that day
    qint64 cards = 0;  // number of cards
    QList<QUrl> faces; // thumbnails, site paths resolved against the workspace
    std::optional<QString> url = std::nullopt; // the day's board

    bool operator==(const DayCell&) const = default;
};

// The reply of "api/v1/diary/days?from=<key>&to=<key>".
struct DaysResponse {
    // One past day.
    struct Day {
        QString date;              // "date": the day's key, normally "yyyy-MM-dd"
        QString board;             // "board": slug of that day's diary board
        QString title = {};        // "title"
        bool exists = false;       // "exists"
        qint64 cards = 0;          // "cards"
        QList<QString> faces = {}; // "faces": absolute addresses or site paths

        static std::optional<Day> fromJson(const QJsonObject& object, QString* error = nullptr);

        bool operator==(const Day&) const = default;
    };

    QList<Day> days; // "days"

    // "yyyy-MM-dd" of the calendar day the instant falls on in the given zone.
    static QString key(const QDateTime& when, const QTimeZone& zone);
    // The start of the day a key names, in the given zone. The key is split at "-", pieces
    // that are not decimal numbers are skipped, and exactly three numbers must remain:
    // year, month and day. A month or day out of range gives nothing.
    static std::optional<QDateTime> date(const QString& key, const QTimeZone& zone);

    // The days whose board exists and whose key names a day, in the payload's order. Site
    // paths among the faces are put under the workspace prefix (paths already under "/w/"
    // are kept), faces that are no URL are dropped, and each cell links to
    // prefix + "/boards/" + board.
    QList<DayCell> cells(const QTimeZone& zone, const QString& prefix) const;

    static std::optional<DaysResponse> fromJson(const QJsonObject& object,
                                                QString* error = nullptr);
    static std::optional<DaysResponse> decode(const QByteArray& bytes, QString* error = nullptr);

    bool operator==(const DaysResponse&) const = default;
};

} // namespace razu
