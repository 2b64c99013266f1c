#pragma once

#include "core/service/OutboxTypes.h"

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace razu {

// What the user hands the application (dropped or served files and texts, a finished voice
// note) turned into captures for the outbox, with a reason for everything left out.
namespace Intake {

struct Capture {
    QString kind;
    QList<SpoolPart> parts;
    bool operator==(const Capture&) const = default;
};

struct Result {
    // One per accepted file or text, files first, each in input order.
    QList<Capture> captures;
    // One user-facing reason per item left out, in input order; files over the size cap
    // share a single reason, placed where the first of them was.
    QStringList skipped;
    bool operator==(const Result&) const = default;
};

// A file of one of these types goes up as an image; any other as a file.
const QSet<QString>& serverImageMIMEs();

// Files are read whole into memory, copied into the outbox and sent in one request; one
// larger than this is not read at all.
inline constexpr qint64 maxFileBytes = qint64(100) * 1024 * 1024;

// The text after the last dot of a file name; empty without one, or when the only dot
// starts the name (".bashrc").
QString pathExtension(const QString& fileName);
// The MIME type the system gives a file name extension, decided from the extension alone;
// nothing for an empty or unknown extension.
std::optional<QString> mimeTypeForExtension(const QString& extension);

// Files (local file URLs) and texts, one capture each under the kind. A file that cannot be
// read (missing, a folder, not a regular file) is skipped with its name; blank texts are
// dropped without a reason; a text is a todo list or plain text by looksLikeTodoList and is
// kept exactly as given.
Result handle(const QList<QUrl>& files, const QStringList& strings, const QString& kind,
              qint64 maxBytes = maxFileBytes);

// A voice note: the audio as a file part when there is any, then the transcript trimmed
// when it is not blank; one "voice" capture, or nothing with a reason when both are empty.
Result handle(const std::optional<QByteArray>& audio, const QString& transcript,
              const QString& filename, const QString& contentType);

// A PNG image part.
SpoolPart png(QByteArray bytes);

} // namespace Intake

} // namespace razu
