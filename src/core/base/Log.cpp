#include "core/base/Log.h"

#include <cstdio>

namespace razu {

void logRawLine(const QString& text) {
    QString line = text;
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stderr);
    std::fflush(stderr);
}

void logLine(const QString& text) {
    logRawLine(QStringLiteral("brisquel-snap: ") + text);
}

} // namespace razu
