#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QString>

#include <optional>

namespace razu {

// The reply of "api/v1/tray": who listens to which boards and projects, the user's boards,
// and the work and questions each board holds. Decoded leniently: each top-level key
// stands on its own and falls back to empty, so one odd element costs only its own key.
struct TrayPayload {
    // A live listening session. The session text before its last ":" names the machine.
    struct Listener {
        QString scopeKind; // "scopeKind": "board" or "project"; other values are ignored
        QString scope;     // "scope": the board's slug or the project's name
        std::optional<QString> branch; // "branch": the branch a project listener follows
        QString session;               // "session": "<host>:<id>"

        bool operator==(const Listener&) const = default;

        // Nothing when the value is not an object, a required key is missing or any key
        // has the wrong type.
        static std::optional<Listener> fromJson(const QJsonValue& value);
    };

    struct Board {
        QString slug;                   // "slug": the key of "work" and "questions"
        QString title;                  // "title"
        QString url;                    // "url": the board's web address as the service gives it
        std::optional<QString> project; // "project": decoded for completeness, unused here

        bool operator==(const Board&) const = default;

        static std::optional<Board> fromJson(const QJsonValue& value);
    };

    struct WorkCounts {
        qint64 open = 0;     // "open": open cards
        qint64 inReview = 0; // "inReview": cards in review

        bool operator==(const WorkCounts&) const = default;

        static std::optional<WorkCounts> fromJson(const QJsonValue& value);
    };

    struct QuestionCounts {
        qint64 open = 0;   // "open": open questions
        qint64 staged = 0; // "staged": staged questions

        bool operator==(const QuestionCounts&) const = default;

        static std::optional<QuestionCounts> fromJson(const QJsonValue& value);
    };

    QList<Listener> listeners;               // "listeners"
    QList<Board> boards;                     // "boards", in the service's order
    QMap<QString, WorkCounts> work;          // "work": board slug -> counts
    QMap<QString, QuestionCounts> questions; // "questions": board slug -> counts

    bool operator==(const TrayPayload&) const = default;

    // Never fails: whatever is wrong below the top level empties just that key.
    static TrayPayload fromJson(const QJsonObject& object);
    // Fails only when the body is not a JSON object; error (if given) then says why.
    static std::optional<TrayPayload> decode(const QByteArray& body, QString* error = nullptr);
};

// One row of the tray: a board or a project this machine listens to, or a recent board.
struct TrayBoardRow {
    QString kind;         // "board" or "project"
    QString title;        // what the row shows
    QString url;          // what the row opens; the key of the my-turn map
    qint64 work = 0;      // open cards
    qint64 questions = 0; // open questions
    qint64 staged = 0;    // staged questions
    qint64 review = 0;    // cards in review

    bool operator==(const TrayBoardRow&) const = default;
};

// The counts of one board that wait on the user.
struct MyTurn {
    qint64 questions = 0;
    qint64 review = 0;

    bool operator==(const MyTurn&) const = default;
};

// How much one board's waiting counts rose between two fetches; both rises are >= 0.
struct MyTurnIncrease {
    QString title;
    QString url;
    qint64 questions = 0;
    qint64 review = 0;

    bool operator==(const MyTurnIncrease&) const = default;

    QString notificationTitle() const;
    // "Your turn — 3 questions · 2 to review"
    QString notificationBody() const;
};

// What the hub shows of the tray: the boards and projects this machine listens to, in
// listener order, and up to four other boards of the user.
struct TrayState {
    QList<TrayBoardRow> listening;
    QList<TrayBoardRow> recent; // at most 4, never with counts

    bool operator==(const TrayState&) const = default;

    // Trimmed of spaces and tabs, lower-cased, one trailing ".local" removed, so the name
    // a session reports matches however the machine spells its own.
    static QString normHost(const QString& host);

    // base: the service origin without a trailing "/"; me: this machine's host name,
    // already passed through normHost.
    static TrayState assemble(const QString& base, const QString& me, const TrayPayload& payload);

    // Open questions plus cards in review over the listening rows.
    qint64 myTurn() const;
    // The listening rows' waiting counts by URL; the first row of a URL wins.
    QMap<QString, MyTurn> myTurnByURL() const;

    // One increase for each row of cur whose questions or review rose above prev (a URL
    // missing from prev counts as zero), in the order of cur.
    static QList<MyTurnIncrease> myTurnIncreases(const QMap<QString, MyTurn>& prev,
                                                 const QList<TrayBoardRow>& cur);
};

} // namespace razu
