#include "core/rewind/scrubber/KeyBlocks.h"

#include "core/rewind/scrubber/Base64Lines.h"
#include "core/rewind/scrubber/KeyBlockLayout.h"
#include "core/rewind/scrubber/KeyBodyShape.h"
#include "core/rewind/scrubber/KeyBoundaryLines.h"

#include <QString>

#include <algorithm>
#include <cmath>
#include <utility>

namespace razu::RewindScrubber::rules {
namespace {

// The longest line a key block's body has: PEM bodies hold 64 characters, OpenSSH's 70, and
// PGP armour allows up to 76.
constexpr qsizetype widestBodyLine = 76;

// The area of a block (`members`, a block's lines) painted over as one. Recognition may have
// returned none of the body lines between the boundary lines, so the area spans from the top
// of the first line to the bottom of the last, and reaches as far right as a full body line
// would: as far as the widest full body line read, else as far as the widest a body line
// can be in characters as wide as the block's lines show them. It stops short of the lines
// of other columns beside the block.
QRectF blockArea(const QList<Line>& lines, const std::vector<size_t>& members,
                 const std::vector<qsizetype>& length, const std::vector<double>& left,
                 const std::vector<bool>& inBlock) {
    QRectF area;
    double characterWidth = 0;
    bool fullLineRead = false;
    for (const size_t i : members) {
        const Line& line = lines[qsizetype(i)];
        QRectF box = line.box;
        box.setLeft(std::min(box.left(), left[i]));
        area = area.isNull() ? box : area.united(box);
        fullLineRead = fullLineRead || length[i] >= fullBodyLine;
        const qsizetype characters = line.text.trimmed().size();
        if (characters > 0)
            characterWidth = std::max(characterWidth, line.box.width() / double(characters));
    }
    double right = fullLineRead
                       ? area.right()
                       : std::max(area.right(), area.left() + widestBodyLine * characterWidth);
    for (qsizetype j = 0; j < lines.size(); ++j) {
        const QRectF& other = lines[j].box;
        if (inBlock[size_t(j)] || other.bottom() <= area.top() || other.top() >= area.bottom())
            continue;
        if (other.left() >= area.right()) right = std::min(right, other.left());
    }
    area.setRight(std::min(right, 1.0));
    return area;
}

// The lines of a frame as the lines of private key blocks are looked for among them: which
// are boundary lines, where each stands in its column, and which the steps so far found to
// belong to a block (`whole`), beside the lines that belong to one block together though
// they are no neighbours in a column (`together`). The steps run in the order `keyBlocks`
// calls them; each sees what the ones before found.
class BlockFinder {
public:
    explicit BlockFinder(const QList<Line>& lines)
        : lines_(lines)
        , n_(size_t(lines.size())) {
        for (size_t i = 0; i < n_; ++i)
            length_[i] = base64Length(text(i));
        for (size_t i = 0; i < n_; ++i) {
            begins_[i] = keyBlockBegin().match(text(i)).hasMatch();
            ends_[i] = keyBlockEnd().match(text(i)).hasMatch();
            kinds_[i] = begins_[i] ? Boundary::begin
                        : ends_[i] ? Boundary::end
                                   : looseBoundary(text(i));
            begins_[i] = begins_[i] || kinds_[i] == Boundary::begin;
            ends_[i] = ends_[i] || kinds_[i] == Boundary::end;
        }
        std::vector<bool> boundaries(n_);
        for (size_t i = 0; i < n_; ++i)
            boundaries[i] = boundary(i);
        left_ = leftEdges(lines_, boundaries);
        columns_ = columnsOf(lines_, left_);
    }

    // A BEGIN line and the first END line under it in its column, with no other boundary line
    // of the column between them, enclose a block: all of the column between them is key, and
    // so is key material between them that recognition read from a little further right (a
    // line whose first characters it missed).
    void enclosedBlocks() {
        for (size_t i = 0; i < n_; ++i) {
            if (!begins_[i]) continue;
            size_t end = n_;
            for (size_t j = 0; j < n_; ++j) {
                if (j == i || !(begins_[j] || ends_[j]) || !aligned(i, j) ||
                    box(j).center().y() <= box(i).bottom())
                    continue;
                if (end == n_ || box(j).top() < box(end).top()) end = j;
            }
            if (end == n_ || !ends_[end]) continue;
            whole_[i] = whole_[end] = true;
            together_.emplace_back(i, end);
            const QRectF& begin = box(i);
            for (size_t k = 0; k < n_; ++k)
                if (between(i, k, end) &&
                    (aligned(i, k) || (length_[k] > 0 && box(k).left() > left_[i] &&
                                       box(k).left() < begin.right()))) {
                    whole_[k] = true;
                    together_.emplace_back(i, k);
                }
        }
    }

    // From a BEGIN line that no END encloses, down its column: through the END line below it
    // and all between, or, with no END line in sight, through the header fields of an
    // encrypted PEM or a PGP armour and the lines of the body.
    void downFromLoneBegins() {
        for (size_t i = 0; i < n_; ++i) {
            if (!begins_[i] || whole_[i]) continue;
            std::vector<size_t> walked;
            size_t end = n_;
            for (size_t j = next(i, true); j < n_ && !begins_[j]; j = next(j, true)) {
                walked.push_back(j);
                if (ends_[j]) {
                    end = j;
                    break;
                }
            }
            whole_[i] = true;
            if (end < n_) {
                for (const size_t j : walked)
                    whole_[j] = true;
                continue;
            }
            bool inBody = false;
            for (const size_t j : walked) {
                const bool field = !inBody && keyBlockField().match(text(j)).hasMatch();
                if (!field && !tail(j)) break;
                inBody = inBody || !field;
                whole_[j] = true;
            }
        }
    }

    // From an END line without its BEGIN, up its column through the lines that look like key
    // material.
    void upFromLoneEnds() {
        for (size_t i = 0; i < n_; ++i) {
            if (!ends_[i] || whole_[i]) continue;
            whole_[i] = true;
            for (size_t j = next(i, false); j < n_ && !whole_[j] && (tail(j) || begins_[j]);
                 j = next(j, false))
                whole_[j] = true;
        }
    }

    // A boundary line however recognition read it, with the key's body next to it found by
    // its shape: rows of base64 as wide as each other, the last one shorter. A body line
    // read so badly that it no longer looks like key material, or a boundary line whose box
    // recognition put beside its column, is still found this way.
    void bodiesByShape() {
        const std::vector<Row> rows = rowsOf(lines_, kinds_);
        for (size_t r = 0; r < rows.size(); ++r) {
            const Row& row = rows[r];
            if (row.boundary == Boundary::none) continue;
            std::vector<size_t> body;
            for (const bool down : {true, false})
                if (row.boundary == (down ? Boundary::begin : Boundary::end) ||
                    row.boundary == Boundary::either) {
                    const std::vector<size_t> found = bodyByShape(rows, r, down);
                    body.insert(body.end(), found.begin(), found.end());
                }
            if (body.empty()) continue;
            body.push_back(r);
            const size_t anchor = row.lines.front();
            for (const size_t k : body)
                for (const size_t i : rows[k].lines) {
                    whole_[i] = true;
                    together_.emplace_back(anchor, i);
                }
        }
    }

    // Grows every block over its neighbours in its column that belong to it: the short last
    // line, a checksum line, the boundary lines. Only full body lines and boundaries grow, so
    // a block never spreads over the ordinary text around it.
    void grow() {
        for (bool grown = true; grown;) {
            grown = false;
            for (size_t i = 0; i < n_; ++i) {
                if (!whole_[i] || !(length_[i] >= fullBodyLine || boundary(i))) continue;
                for (const size_t j : {next(i, false), next(i, true)}) {
                    if (j >= n_ || whole_[j] || !(tail(j) || boundary(j))) continue;
                    whole_[j] = true;
                    grown = true;
                }
            }
        }
    }

    // The blocks: the lines of a block are neighbours in a column, or enclosed together.
    KeyBlocks blocks() const {
        std::vector<size_t> parent(n_);
        for (size_t i = 0; i < n_; ++i)
            parent[i] = i;
        const auto find = [&](size_t i) {
            while (parent[i] != i)
                i = parent[i] = parent[parent[i]];
            return i;
        };
        const auto join = [&](size_t a, size_t b) {
            a = find(a);
            b = find(b);
            if (a != b) parent[std::max(a, b)] = std::min(a, b);
        };
        for (size_t i = 0; i < n_; ++i) {
            const size_t j = next(i, true);
            if (whole_[i] && j < n_ && whole_[j]) join(i, j);
        }
        for (const auto& [a, b] : together_)
            join(a, b);

        KeyBlocks blocks{std::vector<int>(n_, -1), {}};
        std::vector<std::vector<size_t>> members;
        std::vector<int> blockOfRoot(n_, -1);
        for (size_t i = 0; i < n_; ++i) {
            if (!whole_[i]) continue;
            int& block = blockOfRoot[find(i)];
            if (block < 0) {
                block = int(members.size());
                members.emplace_back();
            }
            blocks.blockOf[i] = block;
            members[size_t(block)].push_back(i);
        }
        for (const std::vector<size_t>& block : members)
            blocks.areas.push_back(blockArea(lines_, block, length_, left_, whole_));
        return blocks;
    }

private:
    const QString& text(size_t i) const { return lines_[qsizetype(i)].text; }
    const QRectF& box(size_t i) const { return lines_[qsizetype(i)].box; }
    bool boundary(size_t i) const { return begins_[i] || ends_[i]; }

    // The line under (or above) a line in its column, or n_ for none.
    size_t next(size_t i, bool down) const {
        const qsizetype j = (down ? columns_.below : columns_.above)[i];
        return j < 0 ? n_ : size_t(j);
    }

    // The short last line of a body or a PGP checksum ("=kQ3R"): no plain word.
    bool tail(size_t i) const {
        return length_[i] >= 4 &&
               (length_[i] >= fullBodyLine || text(i).contains(u'=') || text(i).contains(u'+') ||
                text(i).contains(u'/') ||
                std::any_of(text(i).cbegin(), text(i).cend(), [](QChar c) { return c.isDigit(); }));
    }

    bool aligned(size_t i, size_t j) const { return std::abs(left_[i] - left_[j]) <= 0.02; }

    // Whether line k stands between lines i and j.
    bool between(size_t i, size_t k, size_t j) const {
        const double y = box(k).center().y();
        return y > box(i).bottom() && y < box(j).top();
    }

    const QList<Line>& lines_;
    const size_t n_;
    std::vector<bool> whole_ = std::vector<bool>(n_, false);
    std::vector<qsizetype> length_ = std::vector<qsizetype>(n_, 0);
    std::vector<bool> begins_ = std::vector<bool>(n_), ends_ = std::vector<bool>(n_);
    std::vector<Boundary> kinds_ = std::vector<Boundary>(n_, Boundary::none);
    std::vector<double> left_;
    Columns columns_;
    std::vector<std::pair<size_t, size_t>> together_;
};

} // namespace

KeyBlocks keyBlocks(const QList<Line>& lines) {
    BlockFinder finder(lines);
    finder.enclosedBlocks();
    finder.downFromLoneBegins();
    finder.upFromLoneEnds();
    finder.bodiesByShape();
    finder.grow();
    return finder.blocks();
}

} // namespace razu::RewindScrubber::rules
