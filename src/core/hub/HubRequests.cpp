#include "core/hub/HubRequests.h"

#include "core/base/Json.h"
#include "core/base/Text.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QStringList>

#include <algorithm>
#include <limits>
#include <utility>

namespace razu {
namespace HubRequests {

namespace {

constexpr int kErrorCharacters = 60;
constexpr int kSearchLimit = 8;

int portOf(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    int fallback = -1;
    if (scheme == QLatin1String("http")) fallback = 80;
    if (scheme == QLatin1String("https")) fallback = 443;
    return url.port(fallback);
}

QString encoded(const QString& value) {
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

// A whole decimal number as the date hint reads it: digits with an optional "+".
std::optional<qint64> decimal(const QString& piece) {
    QStringView digits(piece);
    if (digits.startsWith(QLatin1Char('+'))) digits = digits.mid(1);
    if (digits.isEmpty()) return std::nullopt;
    qint64 value = 0;
    for (const QChar c : digits) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return std::nullopt;
        const int digit = c.unicode() - u'0';
        if (value > (std::numeric_limits<qint64>::max() - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

std::optional<SearchHit> decodeHit(const QJsonValue& value) {
    if (!value.isObject()) return std::nullopt;
    JsonReader reader(value.toObject());
    SearchHit hit;
    hit.group = reader.requiredString(QStringLiteral("group"));
    hit.title = reader.requiredString(QStringLiteral("title"));
    hit.subtitle = reader.optionalString(QStringLiteral("subtitle"));
    hit.path = reader.requiredString(QStringLiteral("path"));
    hit.snippet = reader.optionalString(QStringLiteral("snippet"));
    hit.slug = reader.optionalString(QStringLiteral("slug"));
    if (!reader.ok()) return std::nullopt;
    return hit;
}

std::optional<QList<SearchHit>> decodeHits(const QJsonArray& array) {
    QList<SearchHit> hits;
    for (const QJsonValue& value : array) {
        auto hit = decodeHit(value);
        if (!hit) return std::nullopt;
        hits.append(std::move(*hit));
    }
    return hits;
}

} // namespace

std::optional<QUrl> resolve(const QUrl& base, const QString& relative) {
    if (!base.isValid() || base.host().isEmpty()) return std::nullopt;
    const qsizetype mark = relative.indexOf(QLatin1Char('?'));
    const QString path = mark < 0 ? relative : relative.left(mark);
    QString joined = base.path(QUrl::FullyEncoded);
    if (!joined.endsWith(QLatin1Char('/'))) joined += QLatin1Char('/');
    joined += path;

    QUrl url = base;
    url.setFragment(QString());
    url.setPath(joined, QUrl::TolerantMode);
    if (mark < 0)
        url.setQuery(QString());
    else
        url.setQuery(relative.mid(mark + 1), QUrl::TolerantMode);
    if (!url.isValid() || !sameOrigin(url, base)) return std::nullopt;
    return url;
}

bool sameOrigin(const QUrl& a, const QUrl& b) {
    if (!a.isValid() || !b.isValid() || a.host().isEmpty()) return false;
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0 &&
           a.host().compare(b.host(), Qt::CaseInsensitive) == 0 && portOf(a) == portOf(b);
}

QString segment(const QString& value) {
    return encoded(value);
}

QString statusPath() {
    return QStringLiteral("api/v1/diary/status");
}

QString todayPath() {
    return QStringLiteral("api/v1/diary/today");
}

QString trayPath() {
    return QStringLiteral("api/v1/tray");
}

QString daysPath(const QString& from, const QString& to) {
    return QStringLiteral("api/v1/diary/days?from=") + encoded(from) + QStringLiteral("&to=") +
           encoded(to);
}

QString eventsPath(const QString& board) {
    return QStringLiteral("api/v1/boards/") + segment(board) + QStringLiteral("/events");
}

QString searchPath(const QString& prefix, const QString& query) {
    const QString text = prefix + QStringLiteral("/api/v1/search?q=") + encoded(query) +
                         QStringLiteral("&groups=") + encoded(QStringLiteral("cards,boards")) +
                         QStringLiteral("&limit=") + QString::number(kSearchLimit);
    return text.mid(1);
}

QString summarizePath(const QString& date) {
    return QStringLiteral("api/v1/personal/") + segment(date) + QStringLiteral("/summarize");
}

QString rememberPath() {
    return QStringLiteral("api/v1/personal/memory/append");
}

QString promotePath(const QString& cardID) {
    return QStringLiteral("api/v1/diary/cards/") + segment(cardID) + QStringLiteral("/promote");
}

QByteArray rememberBody(const QString& text) {
    return encodeJson(
        {{QStringLiteral("page"), QStringLiteral("Inbox")}, {QStringLiteral("text"), text}});
}

QByteArray promoteBody(const PromoteTarget& target) {
    QJsonObject object;
    const QMap<QString, QString> fields = target.body();
    for (auto it = fields.cbegin(); it != fields.cend(); ++it)
        object.insert(it.key(), it.value());
    return encodeJson(object);
}

std::optional<QUrl> thumbnailTarget(const QUrl& face, const QUrl& base) {
    QUrl target = face;
    if (face.scheme().isEmpty()) {
        const QUrl resolved = base.resolved(face);
        if (resolved.isValid() && !resolved.isEmpty()) target = resolved;
    }
    const QString scheme = target.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) return std::nullopt;
    if (!target.isValid() || target.host().isEmpty()) return std::nullopt;
    return target;
}

QString workspacePrefix(const std::optional<TodayResponse>& today,
                        const std::optional<DiaryStatus>& diary) {
    QString url;
    if (today)
        url = today->url;
    else if (diary)
        url = diary->url;
    else
        return QString();
    const qsizetype at = url.indexOf(QLatin1String("/boards/"));
    return at < 0 ? QString() : url.left(at);
}

QString errorLine(int code, const std::optional<QByteArray>& data) {
    if (code < 1) return QStringLiteral("brisquel unreachable");
    const QString status = QStringLiteral("HTTP ") + QString::number(code);
    if (data) {
        if (const auto object = parseJsonObject(*data)) {
            JsonReader reader(*object);
            const QString error = reader.requiredString(QStringLiteral("error"));
            if (reader.ok() && !error.isEmpty())
                return status + QStringLiteral(" \u2014 ") +
                       text::prefixCharacters(error, kErrorCharacters);
        }
    }
    return status;
}

std::optional<QString> dateHint(const std::optional<QString>& slug) {
    const QString prefix = QStringLiteral("diary-");
    if (!slug || !slug->startsWith(prefix)) return std::nullopt;
    QList<qint64> numbers;
    for (const QString& piece :
         slug->mid(prefix.size()).split(QLatin1Char('-'), Qt::SkipEmptyParts))
        if (const auto number = decimal(piece)) numbers.append(*number);
    if (numbers.size() != 3) return std::nullopt;
    return QString::number(numbers[2]) + QStringLiteral(". ") + QString::number(numbers[1]) +
           QLatin1Char('.');
}

std::optional<SearchEnvelope> SearchEnvelope::decode(const QByteArray& body) {
    const auto object = parseJsonObject(body);
    if (!object) return std::nullopt;
    JsonReader reader(*object);
    const QJsonArray boards = reader.requiredArray(QStringLiteral("boards"));
    const QJsonArray cards = reader.requiredArray(QStringLiteral("cards"));
    if (!reader.ok()) return std::nullopt;
    auto boardHits = decodeHits(boards);
    auto cardHits = decodeHits(cards);
    if (!boardHits || !cardHits) return std::nullopt;
    return SearchEnvelope{std::move(*boardHits), std::move(*cardHits)};
}

QList<HubRow> searchRows(const SearchEnvelope& envelope) {
    const QList<SearchHit> hits = envelope.cards + envelope.boards;
    QList<HubRow> rows;
    for (qsizetype i = 0; i < hits.size() && i < kSearchLimit; ++i) {
        const SearchHit& hit = hits[i];
        HubRow row;
        row.id = QStringLiteral("hit-") + QString::number(i) + QLatin1Char('-') + hit.path;
        row.text = !hit.title.isEmpty() ? hit.title : hit.snippet.value_or(hit.path);
        if (auto date = dateHint(hit.slug))
            row.hint = std::move(date);
        else
            row.hint = hit.subtitle.value_or(hit.group);
        row.action = HubAction::openBoard(hit.path);
        rows.append(std::move(row));
    }
    return rows;
}

HubRow searchErrorRow(int code, const std::optional<QByteArray>& data) {
    HubRow row;
    row.id = QStringLiteral("search-error");
    // "HTTP 200" would read as if nothing had gone wrong.
    row.text = code >= 200 && code < 300 ? QStringLiteral("the search answer could not be read")
                                         : errorLine(code, data);
    row.dim = true;
    return row;
}

std::optional<QString> taskURL(const QByteArray& body) {
    const auto object = parseJsonObject(body);
    if (!object) return std::nullopt;
    JsonReader reader(*object);
    const QString url = reader.requiredString(QStringLiteral("url"));
    if (!reader.ok() || url.isEmpty()) return std::nullopt;
    return url;
}

} // namespace HubRequests

QList<QByteArray> EventLines::append(const QByteArray& chunk) {
    QList<QByteArray> lines;
    if (overflowed_) return lines;
    const char* const begin = chunk.constData();
    const char* const end = begin + chunk.size();
    const char* start = begin;
    if (afterCR_ && start != end) {
        afterCR_ = false;
        if (*start == '\n') ++start;
    }
    const auto fits = [this](qsizetype more) { return pending_.size() + more <= maxLineBytes; };
    while (start != end) {
        const char* lineEnd =
            std::find_if(start, end, [](char c) { return c == '\n' || c == '\r'; });
        if (!fits(lineEnd - start)) {
            overflowed_ = true;
            pending_ = QByteArray();
            return lines;
        }
        pending_.append(start, lineEnd - start);
        if (lineEnd == end) break;
        lines.append(std::exchange(pending_, QByteArray()));
        start = lineEnd + 1;
        if (*lineEnd == '\r') {
            if (start == end)
                afterCR_ = true;
            else if (*start == '\n')
                ++start;
        }
    }
    return lines;
}

std::optional<QByteArray> EventLines::finish() {
    afterCR_ = false;
    if (pending_.isEmpty()) return std::nullopt;
    return std::exchange(pending_, QByteArray());
}

void EventLines::clear() {
    pending_ = QByteArray();
    afterCR_ = false;
    overflowed_ = false;
}

} // namespace razu
