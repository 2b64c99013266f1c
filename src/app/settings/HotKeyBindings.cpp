#include "app/settings/HotKeyBindings.h"

#include "app/shell/HotKeyRecorder.h"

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

} // namespace razu
