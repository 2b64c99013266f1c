#include "core/shell/PresenceMarker.h"

#include "core/base/Files.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <limits>

namespace razu::PresenceMarker {

QString url(const QString& directory) {
    return QDir(directory).filePath(QString::fromLatin1(filename));
}

void write(const QString& directory, qint32 pid) {
    QDir().mkpath(directory);
    QSaveFile file(url(directory));
    if (!file.open(QIODevice::WriteOnly)) return;
    file.write(QByteArray::number(pid) + '\n');
    file.commit();
}

void remove(const QString& directory) {
    QFile::remove(url(directory));
}

std::optional<qint32> pid(const QString& directory) {
    const auto bytes = files::readFile(url(directory));
    if (!bytes) return std::nullopt;
    const QString text = QString::fromUtf8(*bytes).trimmed();

    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-'))) {
        negative = text[i] == QLatin1Char('-');
        ++i;
    }
    if (i == text.size()) return std::nullopt;
    qint64 value = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9') return std::nullopt;
        value = value * 10 + (c - u'0');
        if (value > qint64(std::numeric_limits<qint32>::max()) + 1) return std::nullopt;
    }
    if (negative) value = -value;
    if (value > std::numeric_limits<qint32>::max() || value <= 0) return std::nullopt;
    return static_cast<qint32>(value);
}

} // namespace razu::PresenceMarker
