#pragma once

namespace razu {

// The tabs of the settings window, in the order the window shows them. A prompt that
// names a setting opens the window on the tab that holds it.
enum class SettingsTab { general, capture, rewind, toast, voice, account };

} // namespace razu
