#include "core/rewind/scrubber/KeyBodyShape.h"

#include "core/rewind/scrubber/Base64Lines.h"

#include <QRectF>

#include <algorithm>
#include <cmath>

namespace razu::RewindScrubber::rules {

std::vector<size_t> bodyByShape(const std::vector<Row>& rows, size_t from, bool down) {
    const auto gapTo = [&](const QRectF& a, const QRectF& b) {
        return down ? b.top() - a.bottom() : a.top() - b.bottom();
    };
    // The rows in the column, going away from the boundary, while they can be key material.
    std::vector<size_t> walked;
    size_t closing = rows.size();
    QRectF extent = rows[from].box;
    bool fields = down;
    std::vector<bool> seen(rows.size(), false);
    seen[from] = true;
    for (size_t at = from;;) {
        const QRectF& here = rows[at].box;
        size_t next = rows.size();
        for (size_t k = 0; k < rows.size(); ++k) {
            const QRectF& there = rows[k].box;
            const double gap = gapTo(here, there);
            if (seen[k] ||
                (down ? there.center().y() <= here.bottom() : there.center().y() >= here.top()))
                continue;
            if (gap > 2 * std::max(here.height(), there.height()) ||
                there.right() <= extent.left() || there.left() >= extent.right())
                continue;
            if (next == rows.size() || gap < gapTo(here, rows[next].box)) next = k;
        }
        if (next == rows.size()) break;
        if (rows[next].boundary != Boundary::none) {
            closing = next;
            break;
        }
        const bool header = fields && keyBlockField().match(rows[next].text).hasMatch() &&
                            !rows[next].text.trimmed().isEmpty();
        if (!header && !looseBase64(rows[next].text, false)) break;
        fields = header;
        seen[next] = true;
        walked.push_back(next);
        if (!header) extent = walked.size() == 1 ? rows[next].box : extent.united(rows[next].box);
        at = next;
    }
    const auto field = [&](size_t k) { return keyBlockField().match(rows[k].text).hasMatch(); };
    const auto checksum = [&](size_t k) {
        const QString t = rows[k].text.trimmed();
        return t.startsWith(u'=') && t.size() <= 8;
    };
    std::vector<size_t> body, before;
    size_t i = 0;
    while (down && i < walked.size() && field(walked[i]))
        body.push_back(walked[i++]);
    // Up from an END, the checksum and the short last row come first.
    if (!down && i < walked.size() && checksum(walked[i])) before.push_back(walked[i++]);
    size_t first = i;
    if (!down && i + 1 < walked.size() &&
        rows[walked[i]].box.width() < rows[walked[i + 1]].box.width())
        first = i + 1;
    if (first >= walked.size()) return {};
    // The full rows: as wide as the first of them, ending where it ends.
    const QRectF full = rows[walked[first]].box;
    const double height = full.height();
    if (full.width() < 20 * height) return {};
    const double tolerance = 0.04 * full.width() + 0.5 * height;
    // A full row holds most of its characters, however misread.
    const auto isFull = [&](size_t k) {
        const QRectF& r = rows[k].box;
        const qsizetype characters = std::count_if(rows[k].text.cbegin(), rows[k].text.cend(),
                                                   [](QChar c) { return c != u' '; });
        return characters >= 30 && looseBase64(rows[k].text, true) &&
               std::abs(r.right() - full.right()) <= tolerance &&
               r.left() >= full.left() - tolerance && r.left() <= full.left() + full.width() / 4;
    };
    const auto isShort = [&](const QRectF& r) {
        return std::abs(r.left() - full.left()) <= tolerance &&
               r.right() < full.right() - tolerance;
    };
    if (first > i) {
        if (!isShort(rows[walked[i]].box)) return {};
        before.push_back(walked[i]);
    }
    std::vector<size_t> fulls;
    if (!isFull(walked[first])) return {};
    for (i = first; i < walked.size() && isFull(walked[i]); ++i)
        fulls.push_back(walked[i]);
    // Down, the short last row and the checksum end the body.
    if (down && i < walked.size() && isShort(rows[walked[i]].box)) {
        fulls.push_back(walked[i++]);
        if (i < walked.size() && checksum(walked[i])) fulls.push_back(walked[i++]);
    }
    const bool ended = i == walked.size();
    body.insert(body.end(), before.begin(), before.end());
    body.insert(body.end(), fulls.begin(), fulls.end());
    if (ended && closing < rows.size()) body.push_back(closing);
    return body;
}

} // namespace razu::RewindScrubber::rules
