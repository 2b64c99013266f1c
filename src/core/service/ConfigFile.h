#pragma once

#include <QString>

#include <optional>

namespace razu::ConfigFile {

// The token that the service's command-line tool keeps in its config.json for an origin:
// servers.<origin>.token, where <origin> must match the normalized origin exactly. Any
// problem with the file (missing, unreadable, not JSON, other shapes) gives nothing,
// silently. The file is only ever read.
std::optional<QString> plaintextToken(const QString& configPath, const QString& origin);

} // namespace razu::ConfigFile
