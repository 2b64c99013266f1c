#include "core/day/Today.h"

#include "core/base/Json.h"
#include "core/base/Rfc3339.h"

#include <QDate>
#include <QJsonArray>
#include <QTime>

#include <cmath>
#include <limits>

namespace razu {
namespace {

// Why a decode failed and where: the description leads, so a caller can tell the kind of
// problem from the start of the text; the place follows, as "entries[2].todo[0]".
struct Failure {
    QString description;
    QString path;

    QString text() const {
        return path.isEmpty() ? description : QStringLiteral("%1 (at %2)").arg(description, path);
    }
};

QString member(const QString& path, const QString& key) {
    return path.isEmpty() ? key : path + QLatin1Char('.') + key;
}

QString element(const QString& path, qsizetype index) {
    return path + QStringLiteral("[%1]").arg(index);
}

template <typename T> std::optional<T> failed(Failure* failure, Failure why) {
    if (failure) *failure = std::move(why);
    return std::nullopt;
}

template <typename T>
std::optional<T> finish(const JsonReader& reader, T value, const QString& path, Failure* failure) {
    if (!reader.ok()) return failed<T>(failure, {reader.error(), path});
    return value;
}

template <typename T>
std::optional<T> rendered(std::optional<T> value, const Failure& failure, QString* error) {
    if (!value && error) *error = failure.text();
    return value;
}

std::optional<TodoItem> decodeTodo(const QJsonObject& object, const QString& path,
                                   Failure* failure) {
    JsonReader reader(object);
    TodoItem item{reader.requiredString(QStringLiteral("text")),
                  reader.requiredBool(QStringLiteral("done"))};
    return finish(reader, std::move(item), path, failure);
}

// Each element of the list under key must be an object that `decode` accepts.
template <typename T, typename Decode>
std::optional<QList<T>> decodeObjects(const QJsonArray& array, const QString& path,
                                      Failure* failure, Decode decode) {
    QList<T> list;
    list.reserve(array.size());
    for (qsizetype i = 0; i < array.size(); ++i) {
        const QString at = element(path, i);
        if (!array.at(i).isObject())
            return failed<QList<T>>(failure, {QStringLiteral("not an object"), at});
        auto value = decode(array.at(i).toObject(), at, failure);
        if (!value) return std::nullopt;
        list.append(std::move(*value));
    }
    return list;
}

// A thumbnail address as the service wrote it; empty or unparsable texts give nothing.
std::optional<QUrl> url(const QString& text) {
    if (text.isEmpty()) return std::nullopt;
    const QUrl parsed(text, QUrl::StrictMode);
    if (!parsed.isValid()) return std::nullopt;
    return parsed;
}

std::optional<TodayEntry> decodeEntry(const QJsonObject& object, const QString& path,
                                      Failure* failure) {
    JsonReader reader(object);
    const auto stop = [&]() { return failed<TodayEntry>(failure, {reader.error(), path}); };

    TodayEntry entry;
    const QString idKey = QStringLiteral("id");
    if (!reader.has(idKey))
        reader.fail(QStringLiteral("\"id\" is missing"));
    else
        entry.id = reader.optionalIdentifier(idKey).value_or(QString());
    if (!reader.ok()) return stop();

    const QString createdKey = QStringLiteral("created_at");
    if (!reader.has(createdKey)) {
        reader.fail(QStringLiteral("\"created_at\" is missing"));
        return stop();
    }
    QString why;
    const auto created = TodayResponse::decodeDate(object.value(createdKey), &why);
    if (!created) return failed<TodayEntry>(failure, {why, member(path, createdKey)});
    entry.createdAt = *created;

    entry.kind = reader.requiredString(QStringLiteral("kind"));
    entry.caption = reader.string(QStringLiteral("caption"));
    entry.face = url(reader.optionalString(QStringLiteral("face")).value_or(QString()));
    if (!reader.ok()) return stop();

    const QString todoKey = QStringLiteral("todo");
    if (const auto lines = reader.optionalArray(todoKey)) {
        auto todo = decodeObjects<TodoItem>(*lines, member(path, todoKey), failure, decodeTodo);
        if (!todo) return std::nullopt;
        entry.todo = std::move(*todo);
    }
    if (!reader.ok()) return stop();

    const QString contextKey = QStringLiteral("context");
    if (const auto context = reader.optionalObject(contextKey)) {
        entry.context = CaptureContext::fromJsonObject(*context, &why);
        if (!entry.context) return failed<TodayEntry>(failure, {why, member(path, contextKey)});
    }
    if (!reader.ok()) return stop();

    entry.durationSec = reader.number(QStringLiteral("durationSec"), 0);
    entry.transcript = reader.string(QStringLiteral("transcript"));

    // A promotion is a link shown beside the entry; a malformed one must not cost the entry.
    const QJsonValue promoted = object.value(QStringLiteral("promotedTask"));
    if (promoted.isObject())
        entry.promotedTask = TodayEntry::PromotedTask::fromJson(promoted.toObject());

    return finish(reader, std::move(entry), path, failure);
}

std::optional<TodayResponse> decodeToday(const QJsonObject& object, Failure* failure) {
    JsonReader reader(object);
    TodayResponse today{};
    today.date = reader.requiredString(QStringLiteral("date"));
    today.board = reader.requiredString(QStringLiteral("board"));
    today.title = reader.requiredString(QStringLiteral("title"));
    today.url = reader.requiredString(QStringLiteral("url"));
    today.exists = reader.requiredBool(QStringLiteral("exists"));
    today.tavi = reader.requiredString(QStringLiteral("tavi"));
    today.truncated = reader.boolean(QStringLiteral("truncated"), false);
    const auto entries = reader.optionalArray(QStringLiteral("entries"));
    if (!reader.ok()) return failed<TodayResponse>(failure, {reader.error(), QString()});
    if (entries) {
        auto list =
            decodeObjects<TodayEntry>(*entries, QStringLiteral("entries"), failure, decodeEntry);
        if (!list) return std::nullopt;
        today.entries = std::move(*list);
    }
    return today;
}

std::optional<DaysResponse::Day> decodeDay(const QJsonObject& object, const QString& path,
                                           Failure* failure) {
    JsonReader reader(object);
    DaysResponse::Day day{};
    day.date = reader.requiredString(QStringLiteral("date"));
    day.board = reader.requiredString(QStringLiteral("board"));
    day.title = reader.string(QStringLiteral("title"));
    day.exists = reader.boolean(QStringLiteral("exists"), false);
    day.cards = reader.integer(QStringLiteral("cards"), 0);
    const auto faces = reader.optionalArray(QStringLiteral("faces"));
    if (!reader.ok()) return failed<DaysResponse::Day>(failure, {reader.error(), path});
    if (faces) {
        for (qsizetype i = 0; i < faces->size(); ++i) {
            if (!faces->at(i).isString())
                return failed<DaysResponse::Day>(
                    failure, {QStringLiteral("not a string"),
                              element(member(path, QStringLiteral("faces")), i)});
            day.faces.append(faces->at(i).toString());
        }
    }
    return day;
}

std::optional<DaysResponse> decodeDays(const QJsonObject& object, Failure* failure) {
    JsonReader reader(object);
    const QJsonArray array = reader.requiredArray(QStringLiteral("days"));
    if (!reader.ok()) return failed<DaysResponse>(failure, {reader.error(), QString()});
    auto days = decodeObjects<DaysResponse::Day>(array, QStringLiteral("days"), failure, decodeDay);
    if (!days) return std::nullopt;
    return DaysResponse{std::move(*days)};
}

// A piece of a day key that reads as a decimal number: an optional "+" and ASCII digits.
// Nothing when it is not one or does not fit.
std::optional<qint64> decimal(QStringView piece) {
    if (piece.startsWith(QLatin1Char('+'))) piece = piece.mid(1);
    if (piece.isEmpty()) return std::nullopt;
    qint64 value = 0;
    for (const QChar c : piece) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return std::nullopt;
        const int digit = c.unicode() - '0';
        if (value > (std::numeric_limits<qint64>::max() - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

bool fitsInt(qint64 value) {
    return value >= std::numeric_limits<int>::min() && value <= std::numeric_limits<int>::max();
}

} // namespace

std::optional<TodoItem> TodoItem::fromJson(const QJsonObject& object, QString* error) {
    Failure failure;
    return rendered(decodeTodo(object, QString(), &failure), failure, error);
}

std::optional<TodayEntry::PromotedTask>
TodayEntry::PromotedTask::fromJson(const QJsonObject& object, QString* error) {
    JsonReader reader(object);
    PromotedTask task{reader.requiredString(QStringLiteral("url"))};
    if (!reader.ok()) {
        if (error) *error = reader.error();
        return std::nullopt;
    }
    return task;
}

QString TodayEntry::glyph() const {
    if (kind == QLatin1String("media") || kind == QLatin1String("area") ||
        kind == QLatin1String("screen") || kind == QLatin1String("image"))
        return QStringLiteral("\u25a3");
    if (kind == QLatin1String("todo")) return QStringLiteral("\u2261");
    if (kind == QLatin1String("note") || kind == QLatin1String("text"))
        return QStringLiteral("\u00b6");
    if (kind == QLatin1String("voice")) return QStringLiteral("\u266a");
    if (kind == QLatin1String("meeting")) return QStringLiteral("\u25ce");
    if (kind == QLatin1String("file")) return QStringLiteral("\u2398");
    return QStringLiteral("\u25e6");
}

QString TodayEntry::meetingLine() const {
    QStringList parts;
    parts << (caption.isEmpty() ? QStringLiteral("meeting") : caption);
    if (durationSec > 0) {
        // Halves round away from zero; a recording shorter than half a minute still shows
        // as one. Durations too long for a count are shown at the largest count.
        const double rounded = std::round(durationSec / 60);
        constexpr double limit = 9223372036854775807.0; // 2^63, first value out of range
        const qint64 minutes =
            rounded >= limit ? std::numeric_limits<qint64>::max() : static_cast<qint64>(rounded);
        parts << QStringLiteral("%1 min").arg(std::max<qint64>(minutes, 1));
    }
    if (transcript == QLatin1String("pending")) parts << QStringLiteral("transcribing\u2026");
    if (transcript == QLatin1String("failed")) parts << QStringLiteral("transcript failed");
    return parts.join(QStringLiteral(" \u00b7 "));
}

QString TodayEntry::timeLabel(const QTimeZone& zone) const {
    const QTime time = createdAt.isValid() ? createdAt.toTimeZone(zone).time() : QTime();
    const int hour = time.isValid() ? time.hour() : 0;
    const int minute = time.isValid() ? time.minute() : 0;
    return QString::asprintf("%02d:%02d", hour, minute);
}

std::optional<TodayEntry> TodayEntry::fromJson(const QJsonObject& object, QString* error) {
    Failure failure;
    return rendered(decodeEntry(object, QString(), &failure), failure, error);
}

std::optional<QDateTime> TodayResponse::decodeDate(const QJsonValue& value, QString* error) {
    if (!value.isString()) {
        if (error) *error = QStringLiteral("not a string");
        return std::nullopt;
    }
    // The reader takes whole seconds and fractions alike.
    const QString text = value.toString();
    auto date = parseRfc3339(text);
    if (!date && error) *error = QStringLiteral("not an RFC3339 date: ") + text;
    return date;
}

std::optional<TodayResponse> TodayResponse::fromJson(const QJsonObject& object, QString* error) {
    Failure failure;
    return rendered(decodeToday(object, &failure), failure, error);
}

std::optional<TodayResponse> TodayResponse::decode(const QByteArray& bytes, QString* error) {
    const auto object = parseJsonObject(bytes, error);
    if (!object) return std::nullopt;
    return fromJson(*object, error);
}

std::optional<DaysResponse::Day> DaysResponse::Day::fromJson(const QJsonObject& object,
                                                             QString* error) {
    Failure failure;
    return rendered(decodeDay(object, QString(), &failure), failure, error);
}

QString DaysResponse::key(const QDateTime& when, const QTimeZone& zone) {
    // An invalid instant has no calendar fields; QDate gives 0 for each.
    const QDate day = when.isValid() ? when.toTimeZone(zone).date() : QDate();
    return QString::asprintf("%04d-%02d-%02d", day.year(), day.month(), day.day());
}

std::optional<QDateTime> DaysResponse::date(const QString& key, const QTimeZone& zone) {
    QList<qint64> numbers;
    for (const QStringView piece : QStringView(key).split(QLatin1Char('-'), Qt::SkipEmptyParts)) {
        if (const auto number = decimal(piece)) numbers.append(*number);
    }
    if (numbers.size() != 3) return std::nullopt;
    if (!fitsInt(numbers[0]) || !fitsInt(numbers[1]) || !fitsInt(numbers[2])) return std::nullopt;
    const QDate day(static_cast<int>(numbers[0]), static_cast<int>(numbers[1]),
                    static_cast<int>(numbers[2]));
    if (!day.isValid()) return std::nullopt;
    // Where midnight is skipped by a clock change, the day starts at its first valid time.
    const QDateTime start = day.startOfDay(zone);
    if (!start.isValid()) return std::nullopt;
    return start;
}

QList<DayCell> DaysResponse::cells(const QTimeZone& zone, const QString& prefix) const {
    QList<DayCell> result;
    for (const Day& day : days) {
        if (!day.exists) continue;
        const auto start = date(day.date, zone);
        if (!start) continue;

        QList<QUrl> faces;
        for (const QString& face : day.faces) {
            const bool sitePath = face.startsWith(QLatin1Char('/'));
            const bool inWorkspace = face.startsWith(QLatin1String("/w/"));
            const QString resolved = sitePath && !inWorkspace ? prefix + face : face;
            if (const auto parsed = url(resolved)) faces.append(*parsed);
        }
        result.append(DayCell{day.date, *start, day.cards, std::move(faces),
                              prefix + QStringLiteral("/boards/") + day.board});
    }
    return result;
}

std::optional<DaysResponse> DaysResponse::fromJson(const QJsonObject& object, QString* error) {
    Failure failure;
    return rendered(decodeDays(object, &failure), failure, error);
}

std::optional<DaysResponse> DaysResponse::decode(const QByteArray& bytes, QString* error) {
    const auto object = parseJsonObject(bytes, error);
    if (!object) return std::nullopt;
    return fromJson(*object, error);
}

} // namespace razu
