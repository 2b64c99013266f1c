#include "core/service/Auth.h"

#include <QUrl>

#ifndef RAZU_DEFAULT_BASE
#error "RAZU_DEFAULT_BASE must be set by the build"
#endif
#ifndef RAZU_PRE_SPLIT_BASE
#error "RAZU_PRE_SPLIT_BASE must be set by the build"
#endif
#ifndef RAZU_LEGACY_BASE
#error "RAZU_LEGACY_BASE must be set by the build"
#endif

namespace razu::Auth {
namespace {

QString withoutTrailingSlashes(QString text) {
    while (text.endsWith(QLatin1Char('/')))
        text.chop(1);
    return text;
}

QString keychainFailure(const QString& reason) {
    return QStringLiteral("The OS credential store could not be read (") + reason +
           QStringLiteral(") — it may be locked; this is NOT the same as having no credential. "
                          "Unlock the keyring or export BRISQUEL_TOKEN.");
}

} // namespace

QString defaultBase() {
    return QStringLiteral(RAZU_DEFAULT_BASE);
}
QString preSplitBase() {
    return QStringLiteral(RAZU_PRE_SPLIT_BASE);
}
QString legacyBase() {
    return QStringLiteral(RAZU_LEGACY_BASE);
}

QString normalizeOrigin(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) return QString();

    const QString withScheme =
        trimmed.contains(QLatin1String("://")) ? trimmed : QStringLiteral("https://") + trimmed;
    const QUrl url(withScheme, QUrl::StrictMode);
    const QString host = url.host().toLower();
    if (!url.isValid() || host.isEmpty()) return withoutTrailingSlashes(text);

    QString scheme = url.scheme().toLower();
    if (scheme.isEmpty()) scheme = QStringLiteral("https");
    // An IPv6 literal keeps its brackets, or the port could not be told from the address.
    const QString shownHost =
        host.contains(QLatin1Char(':')) ? QLatin1Char('[') + host + QLatin1Char(']') : host;
    QString origin = scheme + QStringLiteral("://") + shownHost;
    const int port = url.port();
    const bool defaultPort = (scheme == QLatin1String("https") && port == 443) ||
                             (scheme == QLatin1String("http") && port == 80);
    if (port >= 0 && !defaultPort) origin += QLatin1Char(':') + QString::number(port);
    return origin;
}

QString resolveBase(const Environment& env, const std::optional<QString>& stored) {
    // Emptiness is judged before normalizing: a value of only blanks still wins (and
    // normalizes to "") rather than silently falling through to the next source.
    for (const char* name : {"BRISQUEL_URL", "BRISQUEL_BASE_URL"}) {
        const QString value = env.value(QLatin1String(name));
        if (!value.isEmpty()) return normalizeOrigin(value);
    }
    if (stored && !stored->isEmpty()) return normalizeOrigin(*stored);
    return defaultBase();
}

QList<QString> lookupOrigins(const QString& origin) {
    const QString normalized = normalizeOrigin(origin);
    if (normalized == defaultBase()) return {defaultBase(), preSplitBase(), legacyBase()};
    return {normalized};
}

ResolvedToken resolveToken(const QString& origin, const Environment& env, KeychainReading& keychain,
                           const PlaintextLookup& plaintext) {
    const QString fromEnv = env.value(QStringLiteral("BRISQUEL_TOKEN"));
    if (!fromEnv.isEmpty()) return {fromEnv, TokenSource::env, std::nullopt};

    const QString normalized = normalizeOrigin(origin);
    const QString service = QLatin1String(keychainService);
    for (const QString& account : lookupOrigins(normalized)) {
        const KeychainLookup answer = keychain.lookup(service, account);
        switch (answer.kind) {
        case KeychainLookup::Kind::found:
            return {answer.text, TokenSource::keychain, std::nullopt};
        case KeychainLookup::Kind::unknown:
            return {std::nullopt, TokenSource::none, keychainFailure(answer.text)};
        case KeychainLookup::Kind::absent:
            break;
        }
    }

    if (plaintext) {
        const std::optional<QString> fromFile = plaintext(normalized);
        if (fromFile && !fromFile->isEmpty())
            return {*fromFile, TokenSource::configFile, std::nullopt};
    }
    return {};
}

} // namespace razu::Auth
