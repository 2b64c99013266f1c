#pragma once

#include <QString>

// The token formats as they are written: a private key block's opening line and the keys and
// tokens of the providers whose formats are published.
namespace razu::RewindScrubber::rules {

// Replaces every token of the eight formats by the placeholder, one format after the other,
// and returns how many there were.
int redactTokenFormats(QString& text);

} // namespace razu::RewindScrubber::rules
