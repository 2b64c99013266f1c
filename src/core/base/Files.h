#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace razu::files {

// Folders holding captures are private to the user (0700), their files too (0600).

// Creates the folder and any missing parents; new folders get mode 0700. An existing
// folder is no error. On failure, error gets a short description.
bool makePrivateDirectory(const QString& path, QString* error);

// Writes the bytes in one plain write (no temporary file), creating or truncating the
// file with mode 0600.
bool writePrivateFile(const QString& path, const QByteArray& bytes, QString* error);

// Reads a whole file; nothing when it cannot be read.
std::optional<QByteArray> readFile(const QString& path);

// Removes a folder with everything in it. A missing folder is no error.
bool removeTree(const QString& path, QString* error);

} // namespace razu::files
