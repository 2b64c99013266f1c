#pragma once

// The user's correction vocabulary for transcripts, shared by voice notes, meetings and
// the settings window's editor. It lives in core; this header keeps the app's include.
#include "core/voice/Vocabulary.h"
