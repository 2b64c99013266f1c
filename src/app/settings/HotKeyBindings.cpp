#include "app/settings/HotKeyBindings.h"

#include "app/settings/SettingsWidgets.h"
#include "app/shell/HotKeyRecorder.h"
#include "core/settings/SettingsForms.h"

#include <QPointer>

namespace razu {

HotKeyRecorder* chordRecorder(HotKeys* hotKeys, HotKeys::Bindable purpose,
                              std::optional<HotKeySpec> spec, std::optional<HotKeySpec> reset) {
    auto* recorder = new HotKeyRecorder(
        spec, reset, [hotKeys, purpose](const HotKeySpec& chord) -> std::optional<QString> {
            if (!hotKeys) return std::nullopt;
            return hotKeys->reservedReason(chord, purpose);
        });
    if (hotKeys) recorder->holdWhileRecording = [hotKeys] { return hotKeys->suspendGrabs(); };
    return recorder;
}

void renderRecorder(HotKeyRecorder& recorder, QLabel& hint, const HotKeys* hotKeys, HotKeys::ID id,
                    const std::optional<HotKeySpec>& spec, const std::optional<QString>& error,
                    bool proposed) {
    recorder.setSpec(spec);
    const std::optional<QString> none = hotKeys ? hotKeys->unavailableReason() : std::nullopt;
    const bool desktop = hotKeys && hotKeys->desktopChoosesKeys();
    recorder.setDesktopKeys(desktop && proposed
                                ? std::optional(hotKeys->shownChord(id).value_or(QString()))
                                : std::nullopt);
    recorder.setUnavailable(none.has_value());
    // Pausing Rewind and recording meetings are in the tray menu and the hub as well, which
    // is what matters where no chord fires; the hub's own chord takes the desktop's advice.
    std::optional<QString> noneHere = none;
    if (none && id == HotKeys::ID::rewindPause) noneHere = pauseWithoutHotKeys();
    if (none && id == HotKeys::ID::meeting) noneHere = meetingWithoutHotKeys();
    SettingsWidgets::showHint(
        &hint, error.value_or(noneHere.value_or(desktop ? desktopKeysHint() : QString())));
}

} // namespace razu
