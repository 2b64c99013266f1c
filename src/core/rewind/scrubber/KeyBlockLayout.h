#pragma once

#include "core/rewind/RewindScrubber.h"
#include "core/rewind/scrubber/KeyBoundaryLines.h"

#include <QList>
#include <QRectF>
#include <QString>

#include <vector>

// Where the lines of a frame stand: the column each is in, and the rows that recognition split
// in two. A key block runs down its column, whatever other columns reading order puts between
// its lines.
namespace razu::RewindScrubber::rules {

// Where each line begins. Recognition drops some of the hyphens before the BEGIN or END of a
// boundary line now and then (or reads them as other signs), and the line's box then starts
// that many characters to the right of the column it stands in.
std::vector<double> leftEdges(const QList<Line>& lines, const std::vector<bool>& boundary);

// The line right under each line in its column, and the one right above it: left edges
// aligned, not more than two missed lines between. Lines of other columns that reading order
// puts between them are skipped.
struct Columns {
    std::vector<qsizetype> below, above;
};

Columns columnsOf(const QList<Line>& lines, const std::vector<double>& left);

// The lines of a frame that stand on one row next to each other, as one: recognition splits a
// line at a wide blank now and then (a boundary line into "-----BEGIN OPENSSH" and "PRIVATE
// KEY-----", a body line in two).
struct Row {
    std::vector<size_t> lines; // left to right
    QRectF box;
    QString text;
    Boundary boundary = Boundary::none;
};

std::vector<Row> rowsOf(const QList<Line>& lines, const std::vector<Boundary>& boundaries);

} // namespace razu::RewindScrubber::rules
