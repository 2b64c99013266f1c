#pragma once

#include <QFont>
#include <QList>
#include <QString>

namespace razu::DisplaySymbols {

// A symbol the program shows that the fonts of many desktops lack, with what is drawn in its
// place, best first. The last stand-in is plain ASCII, which every font draws.
struct Substitute {
    char32_t symbol;
    QList<QString> standIns;
};

// The symbols that may need a stand-in. The views that show texts carrying them (the hub's
// rows and the meeting strip's buttons) pass those texts through shown().
const QList<Substitute>& table();

// Whether the font draws the character itself or through the fonts the desktop falls back
// on. Answers are kept per font. Main thread only.
bool drawable(char32_t character, const QFont& font);

// The text with each symbol of the table that the font cannot draw replaced by its first
// stand-in that it can. Everything else stays as it is.
QString shown(const QString& text, const QFont& font);

} // namespace razu::DisplaySymbols
