#include "core/shell/HotKeyChords.h"

#include <QStringList>

namespace razu {

namespace {

using Modifiers = HotKeySpec::Modifiers;

constexpr Modifiers optionShift = Modifiers::option | Modifiers::shift;
constexpr Modifiers shiftCommand = Modifiers::shift | Modifiers::command;

// Spaces and tabs only: a line break inside a stored chord is not padding.
bool isHorizontalSpace(QChar c) {
    return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

QString trimmedHorizontally(const QString& piece) {
    qsizetype begin = 0;
    qsizetype end = piece.size();
    while (begin < end && isHorizontalSpace(piece.at(begin)))
        ++begin;
    while (end > begin && isHorizontalSpace(piece.at(end - 1)))
        --end;
    return piece.mid(begin, end - begin);
}

std::optional<Modifiers> modifierNamed(const QString& piece) {
    static const std::vector<std::pair<QString, Modifiers>> names = {
        {QStringLiteral("cmd"), Modifiers::command},
        {QStringLiteral("command"), Modifiers::command},
        {QStringLiteral("⌘"), Modifiers::command},
        {QStringLiteral("option"), Modifiers::option},
        {QStringLiteral("opt"), Modifiers::option},
        {QStringLiteral("alt"), Modifiers::option},
        {QStringLiteral("⌥"), Modifiers::option},
        {QStringLiteral("control"), Modifiers::control},
        {QStringLiteral("ctrl"), Modifiers::control},
        {QStringLiteral("⌃"), Modifiers::control},
        {QStringLiteral("shift"), Modifiers::shift},
        {QStringLiteral("⇧"), Modifiers::shift},
    };
    for (const auto& [name, modifier] : names)
        if (name == piece) return modifier;
    return std::nullopt;
}

// "code" followed by ASCII digits that fit in 32 bits.
std::optional<std::uint32_t> numberedKey(const QString& piece) {
    static const QString prefix = QStringLiteral("code");
    if (!piece.startsWith(prefix)) return std::nullopt;
    const QString digits = piece.mid(prefix.size());
    if (digits.isEmpty()) return std::nullopt;
    std::uint64_t value = 0;
    for (QChar c : digits) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c.unicode() - '0');
        if (value > 0xFFFFFFFFull) return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

struct ReservedChord {
    HotKeySpec spec;
    QString reason;
};

const std::vector<ReservedChord>& reservedChords() {
    static const std::vector<ReservedChord> list = [] {
        std::vector<ReservedChord> chords;
        for (const auto& recorder : HotKeyMap::recorderChords())
            chords.push_back(
                {recorder.spec, QStringLiteral("is the browser recorder's ") + recorder.verb});
        // This desktop has no screenshot chords of its own on Shift+Super+4 / 3 (its own are
        // on Print): those are the program's area and screen chords, and the other pair is
        // held back for them as well.
        chords.push_back({HotKeyMap::areaChord(true), QStringLiteral("captures an area")});
        chords.push_back({HotKeyMap::screenChord(true), QStringLiteral("captures the screen")});
        chords.push_back(
            {HotKeyMap::areaChord(false), QStringLiteral("is kept for the area capture")});
        chords.push_back(
            {HotKeyMap::screenChord(false), QStringLiteral("is kept for the screen capture")});
        chords.push_back({HotKeyMap::clipboard, QStringLiteral("snaps the clipboard")});
        chords.push_back({HotKeyMap::voice, QStringLiteral("is hold-to-talk")});
        return chords;
    }();
    return list;
}

} // namespace

const std::vector<std::pair<QString, std::uint32_t>>& HotKeySpec::keyCodes() {
    static const std::vector<std::pair<QString, std::uint32_t>> table = {
        {QStringLiteral("a"), 0},  {QStringLiteral("s"), 1},       {QStringLiteral("d"), 2},
        {QStringLiteral("f"), 3},  {QStringLiteral("h"), 4},       {QStringLiteral("g"), 5},
        {QStringLiteral("z"), 6},  {QStringLiteral("x"), 7},       {QStringLiteral("c"), 8},
        {QStringLiteral("v"), 9},  {QStringLiteral("b"), 11},      {QStringLiteral("q"), 12},
        {QStringLiteral("w"), 13}, {QStringLiteral("e"), 14},      {QStringLiteral("r"), 15},
        {QStringLiteral("y"), 16}, {QStringLiteral("t"), 17},      {QStringLiteral("1"), 18},
        {QStringLiteral("2"), 19}, {QStringLiteral("3"), 20},      {QStringLiteral("4"), 21},
        {QStringLiteral("6"), 22}, {QStringLiteral("5"), 23},      {QStringLiteral("9"), 25},
        {QStringLiteral("7"), 26}, {QStringLiteral("8"), 28},      {QStringLiteral("0"), 29},
        {QStringLiteral("o"), 31}, {QStringLiteral("u"), 32},      {QStringLiteral("i"), 34},
        {QStringLiteral("p"), 35}, {QStringLiteral("return"), 36}, {QStringLiteral("l"), 37},
        {QStringLiteral("j"), 38}, {QStringLiteral("k"), 40},      {QStringLiteral("n"), 45},
        {QStringLiteral("m"), 46}, {QStringLiteral("tab"), 48},    {QStringLiteral("space"), 49},
        {QStringLiteral("`"), 50}, {QStringLiteral("escape"), 53},
    };
    return table;
}

std::optional<QString> HotKeySpec::nameForKeyCode(std::uint32_t code) {
    for (const auto& [name, value] : keyCodes())
        if (value == code) return name;
    return std::nullopt;
}

std::optional<std::uint32_t> HotKeySpec::codeForKeyName(const QString& name) {
    for (const auto& [key, value] : keyCodes())
        if (key == name) return value;
    return std::nullopt;
}

std::optional<HotKeySpec> HotKeySpec::fromString(const QString& text) {
    const QStringList pieces = text.toLower().split(QLatin1Char('+'), Qt::SkipEmptyParts);
    if (pieces.isEmpty()) return std::nullopt;

    Modifiers modifiers;
    std::optional<QString> key;
    for (const QString& raw : pieces) {
        const QString piece = trimmedHorizontally(raw);
        if (const auto modifier = modifierNamed(piece)) {
            modifiers |= *modifier;
        } else {
            if (key) return std::nullopt; // two keys
            key = piece;
        }
    }
    if (!key || modifiers.isEmpty()) return std::nullopt;

    if (const auto code = codeForKeyName(*key)) return HotKeySpec{modifiers, *code};
    if (const auto code = numberedKey(*key)) return HotKeySpec{modifiers, *code};
    return std::nullopt;
}

QString HotKeySpec::string() const {
    QStringList parts;
    if (modifiers.contains(Modifiers::control)) parts << QStringLiteral("control");
    if (modifiers.contains(Modifiers::option)) parts << QStringLiteral("option");
    if (modifiers.contains(Modifiers::shift)) parts << QStringLiteral("shift");
    if (modifiers.contains(Modifiers::command)) parts << QStringLiteral("command");
    parts << nameForKeyCode(keyCode).value_or(QStringLiteral("code") + QString::number(keyCode));
    return parts.join(QLatin1Char('+'));
}

QString HotKeySpec::display() const {
    return display(modifiers, keyLabel(keyCode));
}

QString HotKeySpec::display(Modifiers modifiers, const QString& keyLabel) {
    QString text;
    if (modifiers.contains(Modifiers::control)) text += QStringLiteral("Ctrl+");
    if (modifiers.contains(Modifiers::option)) text += QStringLiteral("Alt+");
    if (modifiers.contains(Modifiers::shift)) text += QStringLiteral("Shift+");
    if (modifiers.contains(Modifiers::command)) text += QStringLiteral("Super+");
    return text + keyLabel;
}

QString HotKeySpec::keyLabel(std::uint32_t keyCode) {
    const std::optional<QString> name = nameForKeyCode(keyCode);
    if (!name) return QLatin1Char('#') + QString::number(keyCode);
    return keyLabel(*name);
}

QString HotKeySpec::keyLabel(const QString& name) {
    if (name == QLatin1String("space")) return QStringLiteral("Space");
    if (name == QLatin1String("return")) return QStringLiteral("Return");
    if (name == QLatin1String("tab")) return QStringLiteral("Tab");
    if (name == QLatin1String("escape")) return QStringLiteral("Esc");
    return name.toUpper();
}

QJsonValue HotKeySpec::encode() const {
    return QJsonValue(string());
}

std::variant<HotKeySpec, QString> HotKeySpec::decode(const QJsonValue& value) {
    if (!value.isString()) return QStringLiteral("expected a hotkey spec text");
    const QString text = value.toString();
    if (const auto spec = fromString(text)) return *spec;
    return QStringLiteral("unparseable hotkey spec ") + text;
}

const std::vector<HotKeyMap::RecorderChord>& HotKeyMap::recorderChords() {
    static const std::vector<RecorderChord> chords = {
        {{optionShift, 0}, QStringLiteral("annotate")},
        {{optionShift, 45}, QStringLiteral("note")},
        {{optionShift, 35}, QStringLiteral("pause")},
        {{optionShift, 1}, QStringLiteral("stop")},
    };
    return chords;
}

QString HotKeyMap::recorderChordsText() {
    QStringList parts;
    for (const RecorderChord& chord : recorderChords())
        parts << (parts.isEmpty() ? chord.spec.display()
                                  : HotKeySpec::keyLabel(chord.spec.keyCode));
    return parts.join(QStringLiteral(" / "));
}

HotKeySpec HotKeyMap::areaChord(bool nativeCombos) {
    return {nativeCombos ? shiftCommand : optionShift, 21};
}

HotKeySpec HotKeyMap::screenChord(bool nativeCombos) {
    return {nativeCombos ? shiftCommand : optionShift, 20};
}

QString HotKeyMap::nativeCombosText() {
    return screenChord(true).display() + QStringLiteral(" / ") + areaChord(true).display();
}

std::optional<QString> HotKeyMap::fixedReason(const HotKeySpec& spec) {
    for (const auto& reserved : reservedChords())
        if (reserved.spec == spec) return spec.display() + QLatin1Char(' ') + reserved.reason;
    return std::nullopt;
}

} // namespace razu
