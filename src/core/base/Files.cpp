#include "core/base/Files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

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
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate,
                   QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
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

namespace {

// Removes path and, for a real folder, everything below it; the first failure wins.
bool removeEntry(const QByteArray& path, QString* error) {
    struct stat st;
    if (::lstat(path.constData(), &st) != 0) {
        if (errno == ENOENT) return true;
    } else if (S_ISDIR(st.st_mode)) {
        bool ok = true;
        if (DIR* dir = ::opendir(path.constData())) {
            while (dirent* entry = ::readdir(dir)) {
                const char* name = entry->d_name;
                if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
                if (!removeEntry(path + '/' + name, error)) {
                    ok = false;
                    break;
                }
            }
            ::closedir(dir);
        }
        if (!ok) return false;
        if (::rmdir(path.constData()) == 0) return true;
    } else if (::unlink(path.constData()) == 0) {
        return true;
    }
    if (error)
        *error = QStringLiteral("%1: %2").arg(QFile::decodeName(path),
                                              QString::fromLocal8Bit(std::strerror(errno)));
    return false;
}

} // namespace

bool removeTree(const QString& path, QString* error) {
    return removeEntry(QFile::encodeName(path), error);
}

} // namespace razu::files
