#include "core/shell/ShortcutNames.h"

#include <QStringList>

#include <Qt>

namespace razu::ShortcutNames {

namespace {

using Modifiers = HotKeySpec::Modifiers;

} // namespace

std::optional<int> qtKeyCombination(const HotKeySpec& chord) {
    const std::optional<QString> name = HotKeySpec::nameForKeyCode(chord.keyCode);
    if (!name || name->isEmpty()) return std::nullopt;
    int key = 0;
    const QChar first = name->at(0);
    if (name->size() == 1 && first >= QLatin1Char('a') && first <= QLatin1Char('z'))
        key = Qt::Key_A + (first.unicode() - 'a');
    else if (name->size() == 1 && first.isDigit())
        key = Qt::Key_0 + (first.unicode() - '0');
    else if (*name == QLatin1String("`"))
        key = Qt::Key_QuoteLeft;
    else if (*name == QLatin1String("return"))
        key = Qt::Key_Return;
    else if (*name == QLatin1String("tab"))
        key = Qt::Key_Tab;
    else if (*name == QLatin1String("space"))
        key = Qt::Key_Space;
    else if (*name == QLatin1String("escape"))
        key = Qt::Key_Escape;
    else
        return std::nullopt;
    int modifiers = 0;
    if (chord.modifiers.contains(Modifiers::shift)) modifiers |= Qt::ShiftModifier;
    if (chord.modifiers.contains(Modifiers::control)) modifiers |= Qt::ControlModifier;
    if (chord.modifiers.contains(Modifiers::option)) modifiers |= Qt::AltModifier;
    if (chord.modifiers.contains(Modifiers::command)) modifiers |= Qt::MetaModifier;
    return key | modifiers;
}

std::optional<QString> keysymName(std::uint32_t keyCode) {
    const std::optional<QString> name = HotKeySpec::nameForKeyCode(keyCode);
    if (!name || name->isEmpty()) return std::nullopt;
    if (name->size() == 1 && (name->at(0).isLetterOrNumber())) return *name;
    if (*name == QLatin1String("`")) return QStringLiteral("grave");
    if (*name == QLatin1String("return")) return QStringLiteral("Return");
    if (*name == QLatin1String("tab")) return QStringLiteral("Tab");
    if (*name == QLatin1String("space")) return QStringLiteral("space");
    if (*name == QLatin1String("escape")) return QStringLiteral("Escape");
    return std::nullopt;
}

std::optional<QString> portalTrigger(const HotKeySpec& chord) {
    const std::optional<QString> keysym = keysymName(chord.keyCode);
    if (!keysym) return std::nullopt;
    QStringList parts;
    if (chord.modifiers.contains(Modifiers::control)) parts << QStringLiteral("CTRL");
    if (chord.modifiers.contains(Modifiers::option)) parts << QStringLiteral("ALT");
    if (chord.modifiers.contains(Modifiers::shift)) parts << QStringLiteral("SHIFT");
    if (chord.modifiers.contains(Modifiers::command)) parts << QStringLiteral("LOGO");
    parts << *keysym;
    return parts.join(QLatin1Char('+'));
}

} // namespace razu::ShortcutNames
