#include "core/base/Json.h"

#include "core/base/Rfc3339.h"

#include <QJsonDocument>
#include <QJsonParseError>

namespace razu {

std::optional<QJsonObject> parseJsonObject(const QByteArray& bytes, QString* error) {
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        if (error) *error = parseError.errorString();
        return std::nullopt;
    }
    if (!doc.isObject()) {
        if (error) *error = QStringLiteral("not a JSON object");
        return std::nullopt;
    }
    return doc.object();
}

QByteArray encodeJson(const QJsonObject& object, bool pretty) {
    return QJsonDocument(object).toJson(pretty ? QJsonDocument::Indented : QJsonDocument::Compact);
}

JsonReader::JsonReader(QJsonObject object)
    : object_(std::move(object)) {}

void JsonReader::fail(const QString& why) {
    if (error_.isEmpty()) error_ = why;
}

bool JsonReader::has(const QString& key) const {
    return present(key).has_value();
}

std::optional<QJsonValue> JsonReader::present(const QString& key) const {
    const auto it = object_.constFind(key);
    if (it == object_.constEnd() || it->isNull() || it->isUndefined()) return std::nullopt;
    return *it;
}

void JsonReader::wrongType(const QString& key, const char* expected) {
    fail(QStringLiteral("\"%1\" is not %2").arg(key, QLatin1String(expected)));
}

void JsonReader::missing(const QString& key) {
    fail(QStringLiteral("\"%1\" is missing").arg(key));
}

namespace {
// A JSON number that is a whole number within the 64-bit range, read exactly (Qt keeps
// integers that fit as integers, so large ids survive without passing through a double).
std::optional<qint64> wholeNumber(const QJsonValue& v) {
    if (!v.isDouble()) return std::nullopt;
    const qint64 a = v.toInteger(0);
    const qint64 b = v.toInteger(1);
    if (a != b) return std::nullopt; // not a whole number in range: both defaults came back
    return a;
}
} // namespace

std::optional<QString> JsonReader::optionalString(const QString& key) {
    const auto v = present(key);
    if (!v) return std::nullopt;
    if (!v->isString()) {
        wrongType(key, "a string");
        return std::nullopt;
    }
    return v->toString();
}

std::optional<bool> JsonReader::optionalBool(const QString& key) {
    const auto v = present(key);
    if (!v) return std::nullopt;
    if (!v->isBool()) {
        wrongType(key, "a boolean");
        return std::nullopt;
    }
    return v->toBool();
}

std::optional<double> JsonReader::optionalDouble(const QString& key) {
    const auto v = present(key);
    if (!v) return std::nullopt;
    if (!v->isDouble()) {
        wrongType(key, "a number");
        return std::nullopt;
    }
    return v->toDouble();
}

std::optional<qint64> JsonReader::optionalInt(const QString& key) {
    const auto v = present(key);
    if (!v) return std::nullopt;
    const auto whole = wholeNumber(*v);
    if (!whole) wrongType(key, "a whole number");
    return whole;
}

std::optional<QJsonArray> JsonReader::optionalArray(const QString& key) {
    const auto v = present(key);
    if (!v) return std::nullopt;
    if (!v->isArray()) {
        wrongType(key, "an array");
        return std::nullopt;
    }
    return v->toArray();
}

std::optional<QJsonObject> JsonReader::optionalObject(const QString& key) {
    const auto v = present(key);
    if (!v) return std::nullopt;
    if (!v->isObject()) {
        wrongType(key, "an object");
        return std::nullopt;
    }
    return v->toObject();
}

std::optional<QDateTime> JsonReader::optionalDate(const QString& key) {
    const auto text = optionalString(key);
    if (!text) return std::nullopt;
    const auto date = parseRfc3339(*text);
    if (!date) wrongType(key, "an RFC 3339 date-time");
    return date;
}

std::optional<QMap<QString, QString>> JsonReader::optionalStringMap(const QString& key) {
    const auto object = optionalObject(key);
    if (!object) return std::nullopt;
    QMap<QString, QString> map;
    for (auto it = object->constBegin(); it != object->constEnd(); ++it) {
        if (!it->isString()) {
            wrongType(key, "an object of strings");
            return std::nullopt;
        }
        map.insert(it.key(), it->toString());
    }
    return map;
}

std::optional<QString> JsonReader::optionalIdentifier(const QString& key) {
    const auto v = present(key);
    if (!v) return std::nullopt;
    if (v->isString()) return v->toString();
    if (const auto whole = wholeNumber(*v)) return QString::number(*whole);
    wrongType(key, "a string or whole number");
    return std::nullopt;
}

QString JsonReader::requiredString(const QString& key) {
    if (!has(key)) {
        missing(key);
        return {};
    }
    return optionalString(key).value_or(QString());
}

bool JsonReader::requiredBool(const QString& key) {
    if (!has(key)) {
        missing(key);
        return false;
    }
    return optionalBool(key).value_or(false);
}

double JsonReader::requiredDouble(const QString& key) {
    if (!has(key)) {
        missing(key);
        return 0;
    }
    return optionalDouble(key).value_or(0);
}

qint64 JsonReader::requiredInt(const QString& key) {
    if (!has(key)) {
        missing(key);
        return 0;
    }
    return optionalInt(key).value_or(0);
}

QJsonArray JsonReader::requiredArray(const QString& key) {
    if (!has(key)) {
        missing(key);
        return {};
    }
    return optionalArray(key).value_or(QJsonArray());
}

QJsonObject JsonReader::requiredObject(const QString& key) {
    if (!has(key)) {
        missing(key);
        return {};
    }
    return optionalObject(key).value_or(QJsonObject());
}

QDateTime JsonReader::requiredDate(const QString& key) {
    if (!has(key)) {
        missing(key);
        return {};
    }
    return optionalDate(key).value_or(QDateTime());
}

QString JsonReader::string(const QString& key, const QString& fallback) {
    return optionalString(key).value_or(fallback);
}

bool JsonReader::boolean(const QString& key, bool fallback) {
    return optionalBool(key).value_or(fallback);
}

double JsonReader::number(const QString& key, double fallback) {
    return optionalDouble(key).value_or(fallback);
}

qint64 JsonReader::integer(const QString& key, qint64 fallback) {
    return optionalInt(key).value_or(fallback);
}

} // namespace razu
