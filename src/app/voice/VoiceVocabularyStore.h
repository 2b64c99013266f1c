#pragma once

namespace razu {

// The user's correction vocabulary for transcripts, shared by voice notes and meetings.
// Nothing is transcribed yet, so it holds nothing yet.
class VoiceVocabularyStore {};

} // namespace razu
