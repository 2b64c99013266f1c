#pragma once

#include <QRegularExpression>
#include <QStringView>

// The boundary lines of a private key block ("-----BEGIN OPENSSH PRIVATE KEY-----", its END),
// as they are written and as text recognition reads them in small text.
namespace razu::RewindScrubber::rules {

// The boundary lines of a private key block, with or without their hyphens (text
// recognition often drops them, or reads the whole line as a rule and drops it too).
const QRegularExpression& keyBlockBegin();
const QRegularExpression& keyBlockEnd();

// How a line reads as a boundary line of a private key block.
enum class Boundary { none, begin, end, either };

// A boundary line as recognition reads it in small text: the hyphens read as other signs or
// lost, a letter of the words read as another or as a digit ("PRTVATE", "BEG1N"), blanks put
// in or lost ("PRIVATEKEY"), a few letters read around it. Only a line that holds little
// besides the words is one, and the words must be near their own: "PRIVATE KEY" two
// characters off at most, "BEGIN" one, "END" as written, with up to 14 letters of a label
// between ("OPENSSH", "RSA", "ENCRYPTED", "SSH2 ENCRYPTED"). Where neither BEGIN nor END can
// be read, a line of "PRIVATE KEY" between signs read for hyphens is a boundary of either
// kind.
Boundary looseBoundary(QStringView text);

} // namespace razu::RewindScrubber::rules
