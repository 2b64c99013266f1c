#include "support/TempHome.h"

#include <QDir>

namespace razu::test {

TempHome::TempHome()
    : oldHome_(qgetenv("HOME"))
    , oldData_(qgetenv("XDG_DATA_HOME"))
    , oldConfig_(qgetenv("XDG_CONFIG_HOME"))
    , hadHome_(qEnvironmentVariableIsSet("HOME"))
    , hadData_(qEnvironmentVariableIsSet("XDG_DATA_HOME"))
    , hadConfig_(qEnvironmentVariableIsSet("XDG_CONFIG_HOME")) {
    qputenv("HOME", QFile::encodeName(dir_.path()));
    qputenv("XDG_DATA_HOME", QFile::encodeName(dir_.filePath(QStringLiteral(".local/share"))));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir_.filePath(QStringLiteral(".config"))));
}

TempHome::~TempHome() {
    auto restore = [](const char* name, bool had, const QByteArray& value) {
        if (had)
            qputenv(name, value);
        else
            qunsetenv(name);
    };
    restore("HOME", hadHome_, oldHome_);
    restore("XDG_DATA_HOME", hadData_, oldData_);
    restore("XDG_CONFIG_HOME", hadConfig_, oldConfig_);
}

} // namespace razu::test
