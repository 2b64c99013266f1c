#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QUrl>

#include <optional>
#include <variant>

namespace razu {

// The service's answer to the start of a device-code sign-in. Every field is required.
struct DanceStart {
    QString deviceCode;   // "device_code": the secret the claims present
    QString userCode;     // "user_code": what the user compares in the browser
    QString verifyPath;   // "verify_path": a path under the base URL or an absolute URL
    qint64 interval = 0;  // "interval": seconds between claims
    qint64 expiresIn = 0; // "expires_in": seconds until the sign-in expires

    bool operator==(const DanceStart&) const = default;
};

// What one claim's answer means for the sign-in.
struct ClaimOutcome {
    enum class Kind {
        pending,  // not approved yet: claim again after the interval
        approved, // token: the token to verify
        failed,   // failure: the text that ends the sign-in
    };

    Kind kind = Kind::failed;
    QString token;
    QString failure;

    bool operator==(const ClaimOutcome&) const = default;
};

// The pure parts of the device-code sign-in: the requests, the judgement of the answers,
// the verification page and the texts the user sees.
namespace DeviceCode {

inline constexpr const char* startPath = "api/v1/cli/auth";
inline constexpr const char* claimPath = "api/v1/cli/auth/claim";
// The session check, which the account also makes with the token in force.
inline constexpr const char* whoamiPath = "api/v1/whoami";
inline constexpr double timeoutSeconds = 15;

// Strict: a missing field or one of the wrong type makes the reply unusable.
std::optional<DanceStart> decodeStart(const QByteArray& body);

// The start request's answer: the start, or the text that ends the sign-in. A request
// without an HTTP answer passes why it failed.
std::variant<DanceStart, QString> judgeStart(const std::optional<QString>& transportError,
                                             std::optional<int> status, const QByteArray& body);

// {"device_code": ...}
QByteArray claimBody(const QString& deviceCode);

// A claim's answer (no status: no HTTP answer). Only an object of texts holding "token"
// is an approval; anything else ends the sign-in.
ClaimOutcome judgeClaim(std::optional<int> status, const QByteArray& body);

// The workspace of a whoami answered 200 ({"workspace": text}, required); nothing when the
// reply is unusable. Both the session check and the sign-in read it with this.
std::optional<QString> decodeWhoWorkspace(const QByteArray& body);

// The page the user approves the sign-in on: a path is resolved against the base URL and
// must stay on its origin; an absolute URL stays as it is. Only http and https pages with
// a host are opened, so the service cannot make the desktop run some other URL handler.
std::optional<QUrl> verificationURL(const QUrl& base, const QString& verifyPath);

// Seconds between claims: the service's pace, but at least one second.
qint64 claimInterval(const DanceStart& start);
// When the sign-in expires.
QDateTime deadline(const QDateTime& now, const DanceStart& start);

// "Approve in the browser at <page> (code <code>)…": the page beside the code, so that a
// user whose browser did not open has the address to open or copy; without a page that can
// be opened, the code alone.
QString approveText(const QString& userCode, const std::optional<QUrl>& page = std::nullopt);
QString unavailableText(const std::optional<QString>& transportError, std::optional<int> status);
QString expiredText();
QString claimFailedText(int status);
QString whoamiFailedText();
QString keychainWriteFailedText(const QString& failure);
QString signedInText(const QString& workspace);

} // namespace DeviceCode
} // namespace razu
