#include "core/base/Paths.h"

#include <QDir>

namespace razu::paths {
namespace {

// An XDG base folder from the environment, or the given place under home when it is unset
// or not absolute (as the base-directory rules ask). Absolute means starting with "/":
// QDir::isAbsolutePath also calls Qt resource paths (":name") absolute, and such a value
// would put the folder below the working directory.
QString xdgBase(const char* variable, const char* fallbackUnderHome) {
    const QString value = qEnvironmentVariable(variable);
    if (value.startsWith(QLatin1Char('/'))) return QDir::cleanPath(value);
    return QDir::homePath() + QLatin1Char('/') + QLatin1String(fallbackUnderHome);
}

} // namespace

QString applicationSupport() {
    return xdgBase("XDG_DATA_HOME", ".local/share") + QStringLiteral("/BrisquelRazu");
}

QString outboxRoot() {
    return applicationSupport() + QStringLiteral("/outbox");
}

QString cliConfigDirectory() {
    return QDir::homePath() + QStringLiteral("/.config/brisquel");
}

QString defaultsFile() {
    return xdgBase("XDG_CONFIG_HOME", ".config") + QStringLiteral("/BrisquelRazu/defaults.conf");
}

} // namespace razu::paths
