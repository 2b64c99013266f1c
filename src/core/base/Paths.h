#pragma once

#include <QString>

namespace razu::paths {

// The application's own data folder: $XDG_DATA_HOME/BrisquelRazu, where XDG_DATA_HOME
// defaults to ~/.local/share. Not created here.
QString applicationSupport();

// The upload spool: <applicationSupport>/outbox.
QString outboxRoot();

// The service command-line tool's folder: ~/.config/brisquel.
QString cliConfigDirectory();

// The file behind the application's user defaults: $XDG_CONFIG_HOME/BrisquelRazu/defaults.conf.
QString defaultsFile();

} // namespace razu::paths
