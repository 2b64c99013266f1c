#include "core/shell/Intake.h"

#include "core/base/Text.h"
#include "core/shell/TodoList.h"

#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>

#include <algorithm>

namespace razu::Intake {

namespace {

const QString octetStream = QStringLiteral("application/octet-stream");

// The name the user knows the item by: the last component of its path, also for a folder
// given with a trailing slash.
QString lastPathComponent(const QUrl& url) {
    QString path = url.isLocalFile() ? url.toLocalFile() : url.path();
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    if (path.size() <= 1) return path;
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

enum class Outcome { read, unreadable, tooLarge };

// Reads a regular file whole, but never more than maxBytes + 1 bytes: a file that grows
// while it is read is caught as well as one that was too large from the start. Anything
// else (missing, a folder, a pipe or device that could block or never end) is unreadable.
Outcome readFile(const QUrl& url, qint64 maxBytes, QByteArray& bytes) {
    if (!url.isLocalFile()) return Outcome::unreadable;
    const QString path = url.toLocalFile();
    const QFileInfo info(path);
    if (!info.isFile()) return Outcome::unreadable;
    if (info.size() > maxBytes) return Outcome::tooLarge;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return Outcome::unreadable;
    const qint64 limit = maxBytes + 1;
    bytes.resize(qsizetype(std::min(info.size() + 1, limit)));
    qint64 total = 0;
    for (;;) {
        if (total == bytes.size()) {
            if (total >= limit) break;
            bytes.resize(qsizetype(std::min(total * 2, limit)));
        }
        const qint64 n = file.read(bytes.data() + total, bytes.size() - total);
        if (n < 0) return Outcome::unreadable;
        if (n == 0) break;
        total += n;
    }
    if (total > maxBytes) return Outcome::tooLarge;
    bytes.resize(qsizetype(total));
    return Outcome::read;
}

QString limitText(qint64 maxBytes) {
    constexpr qint64 mib = qint64(1024) * 1024;
    if (maxBytes >= mib && maxBytes % mib == 0) return QStringLiteral("%1 MiB").arg(maxBytes / mib);
    return QStringLiteral("%1 bytes").arg(maxBytes);
}

} // namespace

const QSet<QString>& serverImageMIMEs() {
    static const QSet<QString> set{QStringLiteral("image/png"), QStringLiteral("image/jpeg"),
                                   QStringLiteral("image/webp"), QStringLiteral("image/gif")};
    return set;
}

QString pathExtension(const QString& fileName) {
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0) return {};
    return fileName.mid(dot + 1);
}

std::optional<QString> mimeTypeForExtension(const QString& extension) {
    if (extension.isEmpty()) return std::nullopt;
    // A stand-in name carrying only the extension, so that patterns on whole names
    // ("*.tar.gz", "Makefile") play no part.
    static const QMimeDatabase database;
    const QMimeType type =
        database.mimeTypeForFile(QStringLiteral("x.") + extension, QMimeDatabase::MatchExtension);
    if (!type.isValid() || type.isDefault()) return std::nullopt;
    return type.name();
}

Result handle(const QList<QUrl>& files, const QStringList& strings, const QString& kind,
              qint64 maxBytes) {
    Result result;
    QStringList tooLarge;
    qsizetype tooLargeAt = -1;
    for (const QUrl& url : files) {
        const QString name = lastPathComponent(url);
        QByteArray bytes;
        switch (readFile(url, maxBytes, bytes)) {
        case Outcome::unreadable:
            result.skipped << name + QStringLiteral(": unreadable \u2014 not captured");
            continue;
        case Outcome::tooLarge:
            if (tooLargeAt < 0) tooLargeAt = result.skipped.size();
            tooLarge << name;
            continue;
        case Outcome::read:
            break;
        }
        const QString extension = pathExtension(name);
        const std::optional<QString> mime = mimeTypeForExtension(extension);
        SpoolPart part = mime && serverImageMIMEs().contains(*mime)
                             ? SpoolPart::image(std::move(bytes), *mime, extension.toLower())
                             : SpoolPart::file(std::move(bytes), mime.value_or(octetStream), name);
        result.captures.append(Capture{kind, {std::move(part)}});
    }
    if (tooLargeAt >= 0)
        result.skipped.insert(
            tooLargeAt, tooLarge.join(QStringLiteral(", ")) + QStringLiteral(": larger than ") +
                            limitText(maxBytes) + QStringLiteral(" \u2014 not captured"));
    for (const QString& text : strings) {
        if (text::fullTrim(text).isEmpty()) continue;
        result.captures.append(Capture{
            kind, {looksLikeTodoList(text) ? SpoolPart::todo(text) : SpoolPart::text(text)}});
    }
    return result;
}

Result handle(const std::optional<QByteArray>& audio, const QString& transcript,
              const QString& filename, const QString& contentType) {
    QList<SpoolPart> parts;
    if (audio && !audio->isEmpty()) parts.append(SpoolPart::file(*audio, contentType, filename));
    const QString trimmed = text::fullTrim(transcript);
    if (!trimmed.isEmpty()) parts.append(SpoolPart::text(trimmed));
    if (parts.isEmpty())
        return {{}, {QStringLiteral("voice: nothing recorded \u2014 not captured")}};
    return {{Capture{QStringLiteral("voice"), std::move(parts)}}, {}};
}

SpoolPart png(QByteArray bytes) {
    return SpoolPart::image(std::move(bytes), QStringLiteral("image/png"), QStringLiteral("png"));
}

} // namespace razu::Intake
