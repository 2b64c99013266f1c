#include "core/service/DeviceCode.h"

#include "core/base/Json.h"

#include <QJsonObject>

#include <algorithm>

namespace razu::DeviceCode {
namespace {

// A sign-in that lasts longer than a year is as good as one without an end; the cap keeps
// the date arithmetic in range whatever number the service sends.
constexpr qint64 longestSignIn = 366LL * 24 * 3600;

bool sameOrigin(const QUrl& a, const QUrl& b) {
    return a.scheme() == b.scheme() && a.host() == b.host() &&
           a.port(a.scheme() == QLatin1String("https") ? 443 : 80) ==
               b.port(b.scheme() == QLatin1String("https") ? 443 : 80);
}

} // namespace

std::optional<DanceStart> decodeStart(const QByteArray& body) {
    const auto object = parseJsonObject(body);
    if (!object) return std::nullopt;
    JsonReader reader(*object);
    DanceStart start;
    start.deviceCode = reader.requiredString(QStringLiteral("device_code"));
    start.userCode = reader.requiredString(QStringLiteral("user_code"));
    start.verifyPath = reader.requiredString(QStringLiteral("verify_path"));
    start.interval = reader.requiredInt(QStringLiteral("interval"));
    start.expiresIn = reader.requiredInt(QStringLiteral("expires_in"));
    if (!reader.ok()) return std::nullopt;
    return start;
}

std::variant<DanceStart, QString> judgeStart(const std::optional<QString>& transportError,
                                             std::optional<int> status, const QByteArray& body) {
    if (!transportError && status == 201) {
        if (auto start = decodeStart(body)) return *start;
    }
    return unavailableText(transportError, status);
}

QByteArray claimBody(const QString& deviceCode) {
    return encodeJson(QJsonObject{{QStringLiteral("device_code"), deviceCode}});
}

ClaimOutcome judgeClaim(std::optional<int> status, const QByteArray& body) {
    if (status == 202) return {ClaimOutcome::Kind::pending, {}, {}};
    if (status == 200) {
        if (const auto object = parseJsonObject(body)) {
            bool allTexts = true;
            for (const QJsonValue& value : *object)
                allTexts = allTexts && value.isString();
            const auto token = object->constFind(QStringLiteral("token"));
            if (allTexts && token != object->constEnd())
                return {ClaimOutcome::Kind::approved, token->toString(), {}};
        }
    }
    return {ClaimOutcome::Kind::failed, {}, claimFailedText(status.value_or(0))};
}

std::optional<QString> decodeWhoWorkspace(const QByteArray& body) {
    const auto object = parseJsonObject(body);
    if (!object) return std::nullopt;
    JsonReader reader(*object);
    const QString workspace = reader.requiredString(QStringLiteral("workspace"));
    if (!reader.ok()) return std::nullopt;
    return workspace;
}

std::optional<QUrl> verificationURL(const QUrl& base, const QString& verifyPath) {
    const QUrl reference(verifyPath);
    if (verifyPath.isEmpty() || !reference.isValid()) return std::nullopt;
    QUrl page = reference;
    if (reference.isRelative()) {
        page = base.resolved(reference);
        // "//host/..." is relative too, but leaves the origin the path was meant to be under.
        if (!sameOrigin(page, base)) return std::nullopt;
    }
    const QString scheme = page.scheme();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) return std::nullopt;
    if (page.host().isEmpty() || !page.isValid()) return std::nullopt;
    return page;
}

qint64 claimInterval(const DanceStart& start) {
    return std::max<qint64>(start.interval, 1);
}

QDateTime deadline(const QDateTime& now, const DanceStart& start) {
    return now.addSecs(std::min(start.expiresIn, longestSignIn));
}

QString approveText(const QString& userCode, const std::optional<QUrl>& page) {
    const QString at =
        page ? QStringLiteral(" at ") + page->toString(QUrl::FullyEncoded) : QString();
    return QStringLiteral("Approve in the browser") + at + QStringLiteral(" (code ") + userCode +
           QStringLiteral(")\u2026");
}

QString unavailableText(const std::optional<QString>& transportError, std::optional<int> status) {
    if (transportError) return QStringLiteral("Sign-in unavailable: ") + *transportError;
    return QStringLiteral("Sign-in unavailable: HTTP %1 \u2014 is this a multitenant server?")
        .arg(status.value_or(0));
}

QString expiredText() {
    return QStringLiteral("Sign-in expired \u2014 try again.");
}

QString claimFailedText(int status) {
    return QStringLiteral("Sign-in failed (HTTP %1) \u2014 try again.").arg(status);
}

QString whoamiFailedText() {
    return QStringLiteral("Signed in, but whoami failed \u2014 token not stored.");
}

QString keychainWriteFailedText(const QString& failure) {
    return QStringLiteral("Signed in, but the keyring write failed (") + failure +
           QStringLiteral(") \u2014 this session only; run `brisquel login` to store it.");
}

QString signedInText(const QString& workspace) {
    return QStringLiteral("Signed in \u2014 workspace ") + workspace + QLatin1Char('.');
}

} // namespace razu::DeviceCode
