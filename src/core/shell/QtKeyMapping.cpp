#include "core/shell/QtKeyMapping.h"

#include <QString>

#include <utility>
#include <vector>

namespace razu {

namespace {

using Modifiers = HotKeySpec::Modifiers;

std::optional<std::uint32_t> named(const QString& name) {
    return HotKeySpec::codeForKeyName(name);
}

bool isDigitKey(std::uint32_t code) {
    const std::optional<QString> name = HotKeySpec::nameForKeyCode(code);
    return name && name->size() == 1 && name->at(0).isDigit();
}

// A character of a script other than Latin (Cyrillic, Greek...): Qt reports such keys by
// their upper-case code point, and their layouts are used beside a Latin one, where the
// registration finds the letter at the same position.
bool isNonLatinCharacter(int qtKey) {
    return qtKey >= 0x100 && qtKey < Qt::Key_Escape;
}

} // namespace

Modifiers QtKeyMapping::modifiers(Qt::KeyboardModifiers qtModifiers) {
    Modifiers mask;
    if (qtModifiers & Qt::ControlModifier) mask |= Modifiers::control;
    if (qtModifiers & Qt::AltModifier) mask |= Modifiers::option;
    if (qtModifiers & Qt::ShiftModifier) mask |= Modifiers::shift;
    if (qtModifiers & Qt::MetaModifier) mask |= Modifiers::command;
    return mask;
}

std::optional<QString> QtKeyMapping::desktopKeyReason(int qtKey,
                                                      Qt::KeyboardModifiers qtModifiers) {
    if (qtKey != Qt::Key_Print && qtKey != Qt::Key_SysReq) return std::nullopt;
    return HotKeySpec::display(modifiers(qtModifiers), QStringLiteral("Print")) +
           QStringLiteral(" is the desktop's own screenshot key");
}

bool QtKeyMapping::isModifierKey(int qtKey) {
    switch (qtKey) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Meta:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
    case Qt::Key_Mode_switch:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
        return true;
    default:
        return false;
    }
}

std::optional<std::uint32_t> QtKeyMapping::keyCodeForQtKey(int qtKey) {
    // Qt names letters by their upper-case character; the table by the lower-case one.
    if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z)
        return named(QString(QChar(qtKey - Qt::Key_A + 'a')));
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) return named(QString(QChar(qtKey)));
    switch (qtKey) {
    case Qt::Key_QuoteLeft:
        return named(QStringLiteral("`"));
    case Qt::Key_Return:
        return named(QStringLiteral("return"));
    case Qt::Key_Tab:
    case Qt::Key_Backtab: // what Qt calls Tab pressed with Shift
        return named(QStringLiteral("tab"));
    case Qt::Key_Space:
        return named(QStringLiteral("space"));
    case Qt::Key_Escape:
        return named(QStringLiteral("escape"));
    default:
        return std::nullopt;
    }
}

std::optional<std::uint32_t> QtKeyMapping::keyCodeForScanCode(std::uint32_t nativeScanCode) {
    // The keys of the table by their place on a US keyboard.
    static const std::vector<std::pair<std::uint32_t, QString>> positions = {
        {9, QStringLiteral("escape")}, {10, QStringLiteral("1")},      {11, QStringLiteral("2")},
        {12, QStringLiteral("3")},     {13, QStringLiteral("4")},      {14, QStringLiteral("5")},
        {15, QStringLiteral("6")},     {16, QStringLiteral("7")},      {17, QStringLiteral("8")},
        {18, QStringLiteral("9")},     {19, QStringLiteral("0")},      {23, QStringLiteral("tab")},
        {24, QStringLiteral("q")},     {25, QStringLiteral("w")},      {26, QStringLiteral("e")},
        {27, QStringLiteral("r")},     {28, QStringLiteral("t")},      {29, QStringLiteral("y")},
        {30, QStringLiteral("u")},     {31, QStringLiteral("i")},      {32, QStringLiteral("o")},
        {33, QStringLiteral("p")},     {36, QStringLiteral("return")}, {38, QStringLiteral("a")},
        {39, QStringLiteral("s")},     {40, QStringLiteral("d")},      {41, QStringLiteral("f")},
        {42, QStringLiteral("g")},     {43, QStringLiteral("h")},      {44, QStringLiteral("j")},
        {45, QStringLiteral("k")},     {46, QStringLiteral("l")},      {49, QStringLiteral("`")},
        {52, QStringLiteral("z")},     {53, QStringLiteral("x")},      {54, QStringLiteral("c")},
        {55, QStringLiteral("v")},     {56, QStringLiteral("b")},      {57, QStringLiteral("n")},
        {58, QStringLiteral("m")},     {65, QStringLiteral("space")},
    };
    for (const auto& [scanCode, name] : positions)
        if (scanCode == nativeScanCode) return named(name);
    return std::nullopt;
}

std::optional<std::uint32_t> QtKeyMapping::keyCode(int qtKey, Qt::KeyboardModifiers qtModifiers,
                                                   std::uint32_t nativeScanCode) {
    if (qtModifiers & Qt::KeypadModifier) return std::nullopt;
    if (const auto code = keyCodeForQtKey(qtKey)) return code;

    // The layout produced a symbol the table does not name. The physical key may only stand
    // in where the registration, which looks the key's name up in the same layout, finds
    // that very key again; a letter's position alone would do that on a US layout but not
    // on AZERTY or Dvorak, so positions are trusted only in these cases:
    const std::optional<std::uint32_t> placed = keyCodeForScanCode(nativeScanCode);
    if (!placed) return std::nullopt;
    // the digit row keeps its digits on Latin layouts, on one level or the other
    // (Shift+4 gives "$" on a US layout, and AZERTY has its digits on the shifted level);
    if (isDigitKey(*placed)) return placed;
    // a non-Latin layout's key, whose Latin letter lives in the Latin layout beside it;
    if (isNonLatinCharacter(qtKey)) return placed;
    // and the US grave-accent key pressed with Shift.
    if (qtKey == Qt::Key_AsciiTilde && placed == named(QStringLiteral("`"))) return placed;
    return std::nullopt;
}

} // namespace razu
