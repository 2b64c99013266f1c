#include "core/base/Files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace razu::files {

bool makePrivateDirectory(const QString& path, QString* error) {
    const QString clean = QDir::cleanPath(QDir(path).absolutePath());
    QFileInfo info(clean);
    if (info.isDir()) return true;
    if (info.exists() || info.isSymLink()) {
        if (error) *error = QStringLiteral("%1 exists and is not a folder").arg(clean);
        return false;
    }
    const QString parent = info.absolutePath();
    if (parent != clean && !QFileInfo(parent).isDir() && !makePrivateDirectory(parent, error))
        return false;
    if (::mkdir(QFile::encodeName(clean).constData(), 0700) != 0 && errno != EEXIST) {
        if (error)
            *error = QStringLiteral("could not create %1: %2")
                         .arg(clean, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    if (!QFileInfo(clean).isDir()) {
        if (error) *error = QStringLiteral("%1 exists and is not a folder").arg(clean);
        return false;
    }
    return true;
}

bool writePrivateFile(const QString& path, const QByteArray& bytes, QString* error) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate, QFileDevice::ReadOwner |
                                                                  QFileDevice::WriteOwner)) {
        if (error) *error = QStringLiteral("could not write %1: %2").arg(path, file.errorString());
        return false;
    }
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        if (error) *error = QStringLiteral("could not write %1: %2").arg(path, file.errorString());
        return false;
    }
    // An existing file keeps its mode on open; captures are private whatever was there.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return true;
}

std::optional<QByteArray> readFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    return file.readAll();
}

bool removeTree(const QString& path, QString* error) {
    QFileInfo info(path);
    if (!info.exists() && !info.isSymLink()) return true;
    if (info.isDir() && !info.isSymLink()) {
        if (QDir(path).removeRecursively()) return true;
    } else if (QFile::remove(path)) {
        return true;
    }
    if (error) *error = QStringLiteral("could not remove %1").arg(path);
    return false;
}

} // namespace razu::files
