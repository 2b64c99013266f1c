#pragma once

#include <QString>

namespace razu {

// One diagnostic line on stderr, "brisquel-snap: " + text.
void logLine(const QString& text);
// One diagnostic line on stderr exactly as given, for the few lines with their own prefix.
void logRawLine(const QString& text);

} // namespace razu
