#pragma once

#include "core/shell/HotKeyChords.h"

#include <Qt>

#include <cstdint>
#include <optional>

namespace razu {

// Turns what Qt reports for a key press into the terms of a HotKeySpec: the modifier mask
// and the virtual key code of the named-key table. Only keys of that table have a code,
// because the global registration finds a key by its name in the current keyboard layout;
// a chord on any other key could be recorded but never registered.
class QtKeyMapping {
public:
    QtKeyMapping() = delete;

    // Control, Alt, Shift and Meta (the Super key on X11) become control, option, shift and
    // command; the keypad and group-switch flags are no chord modifiers.
    static HotKeySpec::Modifiers modifiers(Qt::KeyboardModifiers qtModifiers);

    // What the desktop itself does with the key, for keys it keeps for itself whatever the
    // modifiers: Print (and Alt+Print, which arrives as SysRq), the screenshot key of every
    // Linux desktop ("Shift+Print is the desktop's own screenshot key"). Absent for others.
    static std::optional<QString> desktopKeyReason(int qtKey, Qt::KeyboardModifiers qtModifiers);

    // Keys that only modify others (Shift, Control, Alt, Meta, Super, AltGr, the locks).
    // Their presses are not chords of their own.
    static bool isModifierKey(int qtKey);

    // The virtual key code of a press: from the Qt key when it names a key of the table,
    // else from the physical key where its position says which key of the table it is.
    // Absent for keys outside the table and for the keypad, whose keys differ from the main
    // block's even when they carry the same symbol.
    static std::optional<std::uint32_t> keyCode(int qtKey, Qt::KeyboardModifiers qtModifiers,
                                                std::uint32_t nativeScanCode);

    // The two halves of keyCode(): the key the layout produced, and the key at a physical
    // position (an X keycode of the evdev keyboard driver: the kernel's key code plus 8).
    static std::optional<std::uint32_t> keyCodeForQtKey(int qtKey);
    static std::optional<std::uint32_t> keyCodeForScanCode(std::uint32_t nativeScanCode);
};

} // namespace razu
