#pragma once

#include <QString>

// The token formats as text recognition reads them in small text, each with what its body must
// still look like once it is no longer held to the format.
namespace razu::RewindScrubber::rules {

// Replaces every misread token by the placeholder, one format after the other, and returns
// how many there were.
int redactMisreadTokens(QString& text);

} // namespace razu::RewindScrubber::rules
