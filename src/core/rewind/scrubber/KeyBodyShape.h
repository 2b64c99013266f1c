#pragma once

#include "core/rewind/scrubber/KeyBlockLayout.h"

#include <vector>

// A key block's body found by its shape next to a boundary line, whatever recognition read in
// its lines.
namespace razu::RewindScrubber::rules {

// The rows next to a boundary row (`from`) that make a key's body by their shape, whatever
// recognition read in them: going away from the boundary (down from a BEGIN, up from an END),
// rows of base64 as wide as each other and one under the other in a column (a row read
// without its first characters still ends with the others), the shorter last row of the body
// and a PGP checksum at the body's end, and the boundary row that closes it; down from a
// BEGIN the header fields of an encrypted PEM come first. Empty when the rows there are no
// such body: at least one full row, as wide as 20 line heights (some 36 characters).
std::vector<size_t> bodyByShape(const std::vector<Row>& rows, size_t from, bool down);

} // namespace razu::RewindScrubber::rules
