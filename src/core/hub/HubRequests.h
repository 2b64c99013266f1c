#pragma once

#include "core/day/DayWire.h"
#include "core/day/HubModel.h"
#include "core/day/Promote.h"
#include "core/day/Today.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

namespace razu {

// How the hub store's requests are addressed and how their answers are read. Pure.
namespace HubRequests {

inline constexpr double timeoutSeconds = 15;
inline constexpr double liveTimeoutSeconds = 60;
// Row pictures are small; a body beyond this is not a thumbnail.
inline constexpr qint64 thumbnailMaxBytes = 4 * 1024 * 1024;

// A path below the service and an optional query ("a/b?x=1") placed under the base URL: the
// base keeps its own path ("https://host/brisquel" + "api/v1/x" is
// "https://host/brisquel/api/v1/x") and the text can never name another host. Nothing when
// the result is not a URL on the base's origin.
std::optional<QUrl> resolve(const QUrl& base, const QString& relative);

// Same scheme, host and port (a missing port read as the scheme's default).
bool sameOrigin(const QUrl& a, const QUrl& b);

// A value from the service made into one path segment: everything but the unreserved
// characters percent-encoded, "/" included.
QString segment(const QString& value);

QString statusPath();
QString todayPath();
QString trayPath();
// "api/v1/diary/days?from=<key>&to=<key>"
QString daysPath(const QString& from, const QString& to);
QString eventsPath(const QString& board);
// The workspace prefix, "/api/v1/search?" and the query items q, groups and limit, with the
// first character of the whole dropped, as the service expects it.
QString searchPath(const QString& prefix, const QString& query);
QString summarizePath(const QString& date);
QString rememberPath();
QString promotePath(const QString& cardID);

// {"page": "Inbox", "text": text}
QByteArray rememberBody(const QString& text);
// The target's request fields as a JSON object.
QByteArray promoteBody(const PromoteTarget& target);

// Where a row picture is fetched from: the face itself when it has a scheme, else the face
// resolved against the base URL. Nothing unless that is an http or https URL with a host.
std::optional<QUrl> thumbnailTarget(const QUrl& face, const QUrl& base);

// The part of today's board address (else the diary's) before its first "/boards/"; empty
// when neither is known or the address has no "/boards/".
QString workspacePrefix(const std::optional<TodayResponse>& today,
                        const std::optional<DiaryStatus>& diary);

// The one-line text of a failed call. code 0 (or below): no HTTP answer.
QString errorLine(int code, const std::optional<QByteArray>& data);

// "7. 5." for the slug "diary-2026-05-07"; nothing for any other slug.
std::optional<QString> dateHint(const std::optional<QString>& slug);

// One result of a search.
struct SearchHit {
    QString group;
    QString title;
    std::optional<QString> subtitle;
    QString path;
    std::optional<QString> snippet;
    std::optional<QString> slug;

    bool operator==(const SearchHit&) const = default;
};

// The search reply: both lists are required, and one bad hit fails it.
struct SearchEnvelope {
    QList<SearchHit> boards;
    QList<SearchHit> cards;

    static std::optional<SearchEnvelope> decode(const QByteArray& body);
};

// The cards, then the boards, at most eight rows "hit-<i>-<path>" opening their path.
QList<HubRow> searchRows(const SearchEnvelope& envelope);
// The dimmed "search-error" row with errorLine's text; for a success code (an answer that
// could not be read), a line that says so.
HubRow searchErrorRow(int code, const std::optional<QByteArray>& data);

// The task URL of a promote reply; nothing when the body has none or an empty one.
std::optional<QString> taskURL(const QByteArray& body);

} // namespace HubRequests

// Splits a byte stream into lines at LF, CR or CRLF (the line ends of an event stream).
// Keeps a line that has not ended yet until its end arrives, and looks at each byte once.
// A line longer than maxLineBytes overflows the buffer: its bytes are dropped and every
// later chunk is ignored until clear().
class EventLines {
public:
    // Far above any event the service sends.
    static constexpr qsizetype maxLineBytes = 1024 * 1024;

    // The lines the chunk completes, in order (those before an overflow included).
    QList<QByteArray> append(const QByteArray& chunk);
    // The unfinished last line, if any; the buffer is empty afterwards.
    std::optional<QByteArray> finish();
    bool overflowed() const { return overflowed_; }
    void clear();

private:
    QByteArray pending_;
    // The last line ended with a CR: an LF right after it belongs to that line end.
    bool afterCR_ = false;
    bool overflowed_ = false;
};

} // namespace razu
