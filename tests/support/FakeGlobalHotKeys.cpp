#include "support/FakeGlobalHotKeys.h"

namespace razu::test {

platform::GlobalHotKeys::Registration FakeGlobalHotKeys::registerHotKey(std::uint32_t id,
                                                                        const HotKeySpec& chord) {
    calls << QStringLiteral("register %1 %2").arg(id).arg(chord.display());
    if (unavailable) return Registration::unavailable;
    registered.erase(id);
    if (heldElsewhere.contains(chord)) return Registration::taken;
    for (const auto& [other, held] : registered)
        if (held == chord) return Registration::taken;
    registered[id] = chord;
    return Registration::registered;
}

void FakeGlobalHotKeys::unregisterHotKey(std::uint32_t id) {
    calls << QStringLiteral("unregister %1").arg(id);
    registered.erase(id);
}

std::optional<HotKeySpec> FakeGlobalHotKeys::chordFor(std::uint32_t id) const {
    const auto it = registered.find(id);
    if (it == registered.end()) return std::nullopt;
    return it->second;
}

QString FakeGlobalHotKeys::confirmedKeys(std::uint32_t id) const {
    const auto it = confirmed.find(id);
    return it != confirmed.end() && registered.contains(id) ? it->second : QString();
}

void FakeGlobalHotKeys::send(std::uint32_t id, bool released) {
    if (onHotKey) onHotKey(id, released);
}

} // namespace razu::test
