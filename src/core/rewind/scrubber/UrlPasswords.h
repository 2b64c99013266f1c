#pragma once

#include <QString>

// Passwords in a URL's user information, as connection strings and clone addresses carry
// them ("postgres://user:password@host"), also as text recognition reads them.
namespace razu::RewindScrubber::rules {

// Replaces the password of every URL that holds one by the placeholder, the scheme, the user
// and the host left as they are, and returns how many there were.
int redactUrlPasswords(QString& text);

} // namespace razu::RewindScrubber::rules
