#pragma once

#include <QJsonValue>
#include <QString>

#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

namespace razu {

// One global chord: a modifier mask plus a virtual key code. The mask bits and the key
// codes are the classic desktop hot-key values (command 0x100, shift 0x200, option 0x800,
// control 0x1000; "a" is 0, "v" is 9, space is 49...), so stored chords and the reserved
// table read the same on every platform; the platform layer translates them. Shown to the
// user, a chord is written in this desktop's key names: control, option, shift and command
// are Ctrl, Alt, Shift and Super.
struct HotKeySpec {
    // An option set over the raw modifier mask.
    struct Modifiers {
        std::uint32_t rawValue = 0;

        static const Modifiers command;
        static const Modifiers shift;
        static const Modifiers option;
        static const Modifiers control;

        constexpr bool contains(Modifiers other) const {
            return (rawValue & other.rawValue) == other.rawValue;
        }
        constexpr bool isEmpty() const { return rawValue == 0; }
        friend constexpr Modifiers operator|(Modifiers a, Modifiers b) {
            return Modifiers{a.rawValue | b.rawValue};
        }
        Modifiers& operator|=(Modifiers other) {
            rawValue |= other.rawValue;
            return *this;
        }
        constexpr bool operator==(const Modifiers&) const = default;
    };

    Modifiers modifiers;
    std::uint32_t keyCode = 0;

    static const HotKeySpec defaultSummon; // Alt+Shift+V

    // Parses a stored form ("option+shift+v", "cmd+alt+code122", "⌥+⇧+V"). Absent for a
    // bare key, a text without a key or with two keys, and an unknown key name.
    static std::optional<HotKeySpec> fromString(const QString& text);

    // Stored form: "control", "option", "shift", "command" (those present) and the key's
    // name or "code<N>", joined with "+".
    QString string() const;
    // How the program shows a chord, in the desktop's notation: "Ctrl+", "Alt+", "Shift+"
    // and "Super+" (those present, in that order) then the key ("Alt+Shift+V",
    // "Shift+Super+4", "Alt+Esc"). Every chord and key the program shows is written this way.
    QString display() const;
    // The modifiers as display() writes them, before any key label: "Shift+" + "Print".
    static QString display(Modifiers modifiers, const QString& keyLabel);
    // How a key is shown on its own: "V", "4", "`", "Space", "Return", "Tab", "Esc", and "#"
    // with the number for a key without a name.
    static QString keyLabel(std::uint32_t keyCode);
    // keyLabel() of a key of the table by its name ("escape" gives "Esc").
    static QString keyLabel(const QString& name);
    constexpr std::uint32_t carbonFlags() const { return modifiers.rawValue; }

    // A chord travels as one text value, its stored form.
    QJsonValue encode() const;
    // The chord, or the reason the value is not one.
    static std::variant<HotKeySpec, QString> decode(const QJsonValue& value);

    // The named keys: name to code and code to name (every code occurs once).
    static const std::vector<std::pair<QString, std::uint32_t>>& keyCodes();
    static std::optional<QString> nameForKeyCode(std::uint32_t code);
    static std::optional<std::uint32_t> codeForKeyName(const QString& name);

    constexpr bool operator==(const HotKeySpec&) const = default;
};

inline constexpr HotKeySpec::Modifiers HotKeySpec::Modifiers::command{0x100};
inline constexpr HotKeySpec::Modifiers HotKeySpec::Modifiers::shift{0x200};
inline constexpr HotKeySpec::Modifiers HotKeySpec::Modifiers::option{0x800};
inline constexpr HotKeySpec::Modifiers HotKeySpec::Modifiers::control{0x1000};

inline constexpr HotKeySpec HotKeySpec::defaultSummon{
    HotKeySpec::Modifiers::option | HotKeySpec::Modifiers::shift, 9};

// The chords the application fixes, the chords left free for the browser recorder, and
// why a chord cannot be assigned.
class HotKeyMap {
public:
    HotKeyMap() = delete;

    static constexpr HotKeySpec clipboard{
        HotKeySpec::Modifiers::option | HotKeySpec::Modifiers::shift, 8}; // Alt+Shift+C
    static constexpr HotKeySpec voice{HotKeySpec::Modifiers::option | HotKeySpec::Modifiers::shift,
                                      46}; // Alt+Shift+M
    static constexpr HotKeySpec defaultRewindPause{
        HotKeySpec::Modifiers::option | HotKeySpec::Modifiers::shift, 4}; // Alt+Shift+H

    // The chords of the area and the screen snaps: the desktop's own screenshot chords
    // (Shift+Super+4 and 3) when they are ours (nativeCombos), else Alt+Shift+4 and 3.
    static HotKeySpec areaChord(bool nativeCombos);
    static HotKeySpec screenChord(bool nativeCombos);
    // The desktop's own screenshot chords together: "Shift+Super+3 / Shift+Super+4".
    static QString nativeCombosText();

    struct RecorderChord {
        HotKeySpec spec;
        QString verb;
    };
    // Alt+Shift+A annotate, Alt+Shift+N note, Alt+Shift+P pause, Alt+Shift+S stop.
    static const std::vector<RecorderChord>& recorderChords();
    // The recorder's chords in short: "Alt+Shift+A / N / P / S".
    static QString recorderChordsText();

    // "<glyphs> <reason>" when the chord is one of the recorder's or of the fixed capture
    // chords (both screenshot pairs, whichever pair is in use); absent otherwise.
    static std::optional<QString> fixedReason(const HotKeySpec& spec);
};

} // namespace razu
