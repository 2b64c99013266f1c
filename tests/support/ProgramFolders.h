#pragma once

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

#include <utility>

namespace razu::test {

// Folders of its own for a desktop program a test starts, so that the copy of the same
// program the user may be running meanwhile cannot get in its way: its temporary folder
// (TMPDIR) and runtime folder (XDG_RUNTIME_DIR, private to the user as the desktop's is),
// where single-instance programs such as KeePassXC keep their lock and socket, and its
// configuration, data, cache and state folders. Removed with the object.
class ProgramFolders {
public:
    ProgramFolders() {
        if (!dir_.isValid()) return;
        const QString runtime = dir_.filePath(QStringLiteral("runtime"));
        ok_ =
            QDir().mkpath(dir_.filePath(QStringLiteral("tmp"))) && QDir().mkpath(runtime) &&
            QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        for (const auto& [variable, folder] : homes)
            ok_ = ok_ && QDir().mkpath(dir_.filePath(QLatin1String(folder)));
    }

    bool isValid() const { return ok_; }

    // The environment to start the program with: `base` with the two folders.
    QProcessEnvironment
    environment(QProcessEnvironment base = QProcessEnvironment::systemEnvironment()) const {
        base.insert(QStringLiteral("TMPDIR"), dir_.filePath(QStringLiteral("tmp")));
        base.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir_.filePath(QStringLiteral("runtime")));
        for (const auto& [variable, folder] : homes)
            base.insert(QLatin1String(variable), dir_.filePath(QLatin1String(folder)));
        return base;
    }

private:
    static constexpr std::pair<const char*, const char*> homes[] = {{"XDG_CONFIG_HOME", "config"},
                                                                    {"XDG_DATA_HOME", "data"},
                                                                    {"XDG_CACHE_HOME", "cache"},
                                                                    {"XDG_STATE_HOME", "state"}};
    QTemporaryDir dir_;
    bool ok_ = false;
};

} // namespace razu::test
