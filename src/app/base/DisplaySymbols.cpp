#include "app/base/DisplaySymbols.h"

#include "core/base/MainQueue.h"

#include <QFontMetrics>
#include <QHash>

#include <algorithm>

namespace razu::DisplaySymbols {

const QList<Substitute>& table() {
    static const QList<Substitute> substitutes = {
        // A file in the day's timeline: a page with lines.
        {U'\u2398', {QStringLiteral("\u25a4"), QStringLiteral("=")}},
        // A board listened to.
        {U'\u2317', {QStringLiteral("#")}},
        // Something from the clipboard: a square lifted off another.
        {U'\u29c9', {QStringLiteral("\u2750"), QStringLiteral("\u25a1"), QStringLiteral("=")}},
        // The meeting strip's pause button.
        {U'\u23f8', {QStringLiteral("\u2016"), QStringLiteral("||")}},
        // A voice note waiting in the outbox.
        {U'\u223f', {QStringLiteral("~")}},
        // A project listened to.
        {U'\u2237', {QStringLiteral("::")}},
        // Rewind's row and the status title.
        {U'\u2726', {QStringLiteral("*")}},
    };
    return substitutes;
}

bool drawable(char32_t character, const QFont& font) {
    RAZU_ASSERT_MAIN_THREAD();
    // Coverage depends on the family and style, not the size; the key is cheap enough.
    static QHash<QString, QHash<char32_t, bool>> known;
    QHash<char32_t, bool>& forFont = known[font.key()];
    const auto it = forFont.constFind(character);
    if (it != forFont.constEnd()) return *it;
    // The font's engine for common characters merges the desktop's fallback fonts, so this
    // answers for what the font really draws, not for its first family alone.
    const bool answer = QFontMetrics(font).inFontUcs4(character);
    forFont.insert(character, answer);
    return answer;
}

namespace {

bool allDrawable(const QString& text, const QFont& font) {
    for (const char32_t c : text.toUcs4())
        if (!drawable(c, font)) return false;
    return true;
}

const Substitute* substituteFor(char32_t character) {
    for (const Substitute& substitute : table())
        if (substitute.symbol == character) return &substitute;
    return nullptr;
}

} // namespace

QString shown(const QString& text, const QFont& font) {
    // Most texts are plain ASCII: look before building anything.
    if (std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x80; }))
        return text;

    QString out;
    out.reserve(text.size());
    for (const char32_t c : text.toUcs4()) {
        const Substitute* substitute = substituteFor(c);
        if (!substitute || drawable(c, font)) {
            out.append(QString::fromUcs4(&c, 1));
            continue;
        }
        QString standIn = substitute->standIns.last();
        for (const QString& candidate : substitute->standIns)
            if (allDrawable(candidate, font)) {
                standIn = candidate;
                break;
            }
        out.append(standIn);
    }
    return out;
}

} // namespace razu::DisplaySymbols
