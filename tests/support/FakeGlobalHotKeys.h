#pragma once

#include "platform/GlobalHotKeys.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <map>
#include <optional>

namespace razu::test {

// Global hot keys without a display: records what is registered, refuses the chords that
// "another program" holds, and lets a test press and release registered chords.
class FakeGlobalHotKeys final : public platform::GlobalHotKeys {
public:
    std::optional<QString> unavailableReason() const override { return unavailable; }
    Registration registerHotKey(std::uint32_t id, const HotKeySpec& chord) override;
    void unregisterHotKey(std::uint32_t id) override;

    // Sends a press or release of the chord under id, as the platform would.
    void press(std::uint32_t id) { send(id, false); }
    void release(std::uint32_t id) { send(id, true); }

    std::optional<HotKeySpec> chordFor(std::uint32_t id) const;

    // A desktop that decides the keys: `confirmed` holds its words for the keys of each id,
    // and bindingsChanged() tells the owner that they (or unavailable) changed.
    bool desktopChoosesKeys() const override { return desktopChooses; }
    QString confirmedKeys(std::uint32_t id) const override;
    void bindingsChanged() {
        if (onBindingsChanged) onBindingsChanged();
    }
    bool desktopChooses = false;
    std::map<std::uint32_t, QString> confirmed;

    std::optional<QString> unavailable;
    QList<HotKeySpec> heldElsewhere; // registering these gives `taken`
    std::map<std::uint32_t, HotKeySpec> registered;
    QStringList calls; // "register 4 Alt+Shift+V", "unregister 4", in order

private:
    void send(std::uint32_t id, bool released);
};

} // namespace razu::test
