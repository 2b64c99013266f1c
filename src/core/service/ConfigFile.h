#pragma once

#include <QString>

#include <optional>

namespace razu {
class Defaults;
}

namespace razu::ConfigFile {

// The token that the service's command-line tool keeps in its config.json for an origin:
// servers.<origin>.token, where <origin> must match the normalized origin exactly. Any
// problem with the file (missing, unreadable, not JSON, other shapes) gives nothing,
// silently. The file is only ever read.
std::optional<QString> plaintextToken(const QString& configPath, const QString& origin);

// A token that an older installation left, first match wins: the user default "token" when
// it is not empty; the map file ("tokens.json", workspace to token) when all its members
// are texts: the token under the user default "workspace", else the member whose name sorts
// first when it is not empty (the others are not tried); the token file ("token") trimmed.
// Unreadable or malformed stores give nothing, silently.
std::optional<QString> legacyToken(const Defaults& defaults, const QString& tokensMapFile,
                                   const QString& tokenFile);

} // namespace razu::ConfigFile
