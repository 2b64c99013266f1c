#pragma once

#include "core/rewind/RewindSettings.h"
#include "core/service/RazuUpload.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>
#include <variant>

namespace razu {

// Why a Rewind call failed.
struct RewindAPIError {
    enum class Kind { notSignedIn, transport, invalid, refused, http, decode, conflict };

    Kind kind = Kind::transport;
    QString text;   // the failure text, reply text or refusal detail
    QString code;   // refused: the refusal code
    int status = 0; // http: the status

    static RewindAPIError notSignedIn(QString text) {
        return make(Kind::notSignedIn, std::move(text));
    }
    static RewindAPIError transport(QString text) { return make(Kind::transport, std::move(text)); }
    static RewindAPIError invalid(QString text) { return make(Kind::invalid, std::move(text)); }
    static RewindAPIError refused(QString code, QString detail) {
        return make(Kind::refused, std::move(detail), std::move(code));
    }
    static RewindAPIError http(int status, QString text) {
        return make(Kind::http, std::move(text), QString(), status);
    }
    static RewindAPIError decode(QString text) { return make(Kind::decode, std::move(text)); }
    static RewindAPIError conflict() { return make(Kind::conflict, QString()); }

    // A one-line description for status lines and logs.
    QString description() const;

    bool operator==(const RewindAPIError&) const = default;

private:
    static RewindAPIError make(Kind kind, QString text, QString code = {}, int status = 0) {
        RewindAPIError error;
        error.kind = kind;
        error.text = std::move(text);
        error.code = std::move(code);
        error.status = status;
        return error;
    }
};

template <typename T> using RewindAPIResult = std::variant<T, RewindAPIError>;

// The JSON calls of the upload client besides the snap upload, as pure functions: request
// bodies, reply judgement and the texts of the outbox's notifications.
namespace RazuCalls {

inline constexpr const char* notePath = "api/v1/diary/note";
inline constexpr const char* forgetPath = "api/v1/diary/rewind/forget";
inline constexpr const char* settingsPath = "api/v1/diary/rewind/settings";
inline constexpr double timeoutSeconds = 15;

QByteArray noteBody(qint64 cardID, const QString& text);
// {"from": ..., "to": ...} as UTC date-times with milliseconds.
QByteArray forgetBody(const QDateTime& from, const QDateTime& to);

// The first n bytes of a reply as UTF-8, invalid sequences shown as U+FFFD.
QString repairedPrefix(const QByteArray& body, int bytes);

// The error of a Rewind reply whose status is not 200.
RewindAPIError apiError(int status, const QByteArray& body);
// A forget reply: the number of frames the service removed.
RewindAPIResult<qint64> forgetResult(int status, const QByteArray& body);
// A settings reply (fetch or save).
RewindAPIResult<LoadedRewindSettings> settingsResult(int status, const QByteArray& body);

// "Snapped 3 entries → title".
QString snappedText(const Landed& landed);
// "Buffered — will retry (2 waiting, 3 MB). reason".
QString bufferedText(qint64 pendingCount, qint64 pendingBytes, const QString& reason);
// "Vuze failed permanently: reason — kept in outbox/failed", the reason cut to 160 characters.
QString quarantinedText(const QString& reason);
// The refusal code carried by the reason of a dropped frame, if any.
std::optional<QString> refusalCodeOfDroppedFrame(const QString& reason);

} // namespace RazuCalls
} // namespace razu
