#pragma once

#include "core/service/Keychain.h"

#include <QList>
#include <QMap>
#include <QString>

#include <functional>
#include <optional>

namespace razu {

// Where a token came from, strongest first.
enum class TokenSource { env, keychain, configFile, none };

struct ResolvedToken {
    // Used exactly as stored, never trimmed. Empty only when a keychain item holds no data.
    std::optional<QString> token;
    // `none` whenever token is absent.
    TokenSource source = TokenSource::none;
    // Present only when the keychain could not be read; token is then absent.
    std::optional<QString> failure;

    bool operator==(const ResolvedToken&) const = default;
};

namespace Auth {

// The process environment as the resolution reads it.
using Environment = QMap<QString, QString>;
// Reads the command-line tool's config file for an origin.
using PlaintextLookup = std::function<std::optional<QString>(const QString& origin)>;

// The built-in origins, in normalized form, fixed by the build.
// The service's web application: the default of every installation.
QString defaultBase();
// Where the service lived before its web application moved to a host of its own.
QString preSplitBase();
// The service's former domain.
QString legacyBase();

// The service attribute of every keychain item of ours.
inline constexpr const char* keychainService = "brisquel";

// scheme://host[:port] with scheme and host in lower case, the scheme's default port
// dropped, and no path or trailing "/". Text that is not a URL with a host comes back as
// given, minus its trailing "/" characters; blank text gives "".
QString normalizeOrigin(const QString& text);

// "BRISQUEL_URL", then "BRISQUEL_BASE_URL", then the stored value, the first that is not
// empty, normalized; defaultBase() when there is none.
QString resolveBase(const Environment& env, const std::optional<QString>& stored);

// The origins whose keychain items count for an origin: the default origin also looks
// under the two former built-in ones, so older sign-ins keep working.
QList<QString> lookupOrigins(const QString& origin);

// The token for an origin: "BRISQUEL_TOKEN", then the keychain under each lookup origin,
// then the config file. A keychain that cannot be read stops the search with a failure:
// falling back to a weaker source would hide a locked keychain behind a stale token.
// Blocks while the keychain and the file answer.
ResolvedToken resolveToken(const QString& origin, const Environment& env, KeychainReading& keychain,
                           const PlaintextLookup& plaintext);

} // namespace Auth
} // namespace razu
