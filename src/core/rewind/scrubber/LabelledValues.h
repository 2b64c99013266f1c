#pragma once

#include <QString>

// Values written after a password-like label ("password: ...", "API_KEY=...", a quoted JSON
// key), in a plain form that takes whatever follows the label and a wider one, for labels and
// values as text recognition reads them, that takes only what has the shape of a value.
namespace razu::RewindScrubber::rules {

// Replaces every labelled value by the placeholder, the label and its separator left as they
// are, and returns how many there were. A value that is already the placeholder (a token
// replaced before) is not counted again.
int redactLabelledValues(QString& text);

} // namespace razu::RewindScrubber::rules
