#pragma once

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

namespace razu::test {

// Folders of its own for a desktop program a test starts, so that the copy of the same
// program the user may be running meanwhile cannot get in its way: its temporary folder
// (TMPDIR) and runtime folder (XDG_RUNTIME_DIR, private to the user as the desktop's is),
// where single-instance programs such as KeePassXC keep their lock and socket. Removed with
// the object.
class ProgramFolders {
public:
    ProgramFolders() {
        if (!dir_.isValid()) return;
        const QString runtime = dir_.filePath(QStringLiteral("runtime"));
        ok_ =
            QDir().mkpath(dir_.filePath(QStringLiteral("tmp"))) && QDir().mkpath(runtime) &&
            QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    bool isValid() const { return ok_; }

    // The environment to start the program with: `base` with the two folders.
    QProcessEnvironment
    environment(QProcessEnvironment base = QProcessEnvironment::systemEnvironment()) const {
        base.insert(QStringLiteral("TMPDIR"), dir_.filePath(QStringLiteral("tmp")));
        base.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir_.filePath(QStringLiteral("runtime")));
        return base;
    }

private:
    QTemporaryDir dir_;
    bool ok_ = false;
};

} // namespace razu::test
