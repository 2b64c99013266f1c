#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QMap>
#include <QString>

#include <optional>

namespace razu {

// Parses bytes that must hold one JSON object.
std::optional<QJsonObject> parseJsonObject(const QByteArray& bytes, QString* error = nullptr);

// Writes an object with its keys sorted at every level (QJsonObject keeps them sorted).
QByteArray encodeJson(const QJsonObject& object, bool pretty = false);

// Reads the members of one JSON object for a wire or file type and remembers the first
// thing that was wrong, so a decoder reads every field and then asks ok() once.
//
//  - required*: the key must be present with the right type.
//  - optional*: a missing key or null gives nothing; a present value of another type fails.
//  - value-with-fallback forms: a missing key or null gives the fallback; another type fails.
class JsonReader {
public:
    explicit JsonReader(QJsonObject object);

    bool ok() const { return error_.isEmpty(); }
    const QString& error() const { return error_; }
    // Records a failure found by the caller (only the first one is kept).
    void fail(const QString& why);

    bool has(const QString& key) const; // present and not null
    const QJsonObject& object() const { return object_; }

    QString requiredString(const QString& key);
    bool requiredBool(const QString& key);
    double requiredDouble(const QString& key);
    qint64 requiredInt(const QString& key);
    QJsonArray requiredArray(const QString& key);
    QJsonObject requiredObject(const QString& key);
    QDateTime requiredDate(const QString& key); // strict RFC 3339 text

    std::optional<QString> optionalString(const QString& key);
    std::optional<bool> optionalBool(const QString& key);
    std::optional<double> optionalDouble(const QString& key);
    std::optional<qint64> optionalInt(const QString& key);
    std::optional<QJsonArray> optionalArray(const QString& key);
    std::optional<QJsonObject> optionalObject(const QString& key);
    std::optional<QDateTime> optionalDate(const QString& key);
    // An object whose members are all texts.
    std::optional<QMap<QString, QString>> optionalStringMap(const QString& key);
    // An identifier sent either as text or as a whole number; given back as text.
    std::optional<QString> optionalIdentifier(const QString& key);

    QString string(const QString& key, const QString& fallback = {});
    bool boolean(const QString& key, bool fallback = false);
    double number(const QString& key, double fallback = 0);
    qint64 integer(const QString& key, qint64 fallback = 0);

private:
    // The value under key, or nothing when it is missing or null.
    std::optional<QJsonValue> present(const QString& key) const;
    void wrongType(const QString& key, const char* expected);
    void missing(const QString& key);

    QJsonObject object_;
    QString error_;
};

} // namespace razu
