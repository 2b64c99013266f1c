#pragma once

#include "core/rewind/RewindScrubber.h"

#include <QList>
#include <QRectF>

#include <vector>

// The private key blocks among the lines of a frame: a block's lines are replaced whole, since
// the encoded body is the secret, and each block is painted over as one area.
namespace razu::RewindScrubber::rules {

// The lines of the private key blocks of a frame, and the area each block covers.
struct KeyBlocks {
    // For each line, the block it belongs to, or -1.
    std::vector<int> blockOf;
    // Each block's area, to be painted over as one: from its first line to its last, and as
    // wide as a full line of its body.
    std::vector<QRectF> areas;
};

// Which lines belong to a private key block. A block runs from its BEGIN line down its column
// through its END line, however many of the lines between recognition returned; without an
// END line in sight, on down through the lines that look like key material, and from an END
// line without its BEGIN up through them. Only a private key's boundary line starts a block:
// encoded lines without one (a certificate, a public key, the output of base64) are left as
// they are.
KeyBlocks keyBlocks(const QList<Line>& lines);

} // namespace razu::RewindScrubber::rules
