#include "core/rewind/scrubber/KeyBlockLayout.h"

#include "core/rewind/scrubber/RulePatterns.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace razu::RewindScrubber::rules {

std::vector<double> leftEdges(const QList<Line>& lines, const std::vector<bool>& boundary) {
    std::vector<double> left(size_t(lines.size()));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const Line& line = lines[i];
        left[size_t(i)] = line.box.left();
        const QString text = line.text.trimmed();
        if (!boundary[size_t(i)] || text.isEmpty()) continue;
        static const QRegularExpression begin =
            compiled(QStringLiteral("BEGIN|END"), QRegularExpression::CaseInsensitiveOption);
        const qsizetype keyword = text.indexOf(begin);
        if (keyword < 0) continue;
        const qsizetype dropped = 5 - std::min<qsizetype>(keyword, 5);
        left[size_t(i)] -= double(dropped) * line.box.width() / double(text.size());
    }
    return left;
}

Columns columnsOf(const QList<Line>& lines, const std::vector<double>& left) {
    const qsizetype n = lines.size();
    Columns columns{std::vector<qsizetype>(size_t(n), -1), std::vector<qsizetype>(size_t(n), -1)};
    for (qsizetype i = 0; i < n; ++i) {
        const QRectF& a = lines[i].box;
        for (qsizetype j = 0; j < n; ++j) {
            const QRectF& b = lines[j].box;
            if (j == i || b.center().y() <= a.bottom() ||
                std::abs(left[size_t(i)] - left[size_t(j)]) > 0.02)
                continue;
            if (b.top() - a.bottom() > 2.5 * std::max(a.height(), b.height())) continue;
            qsizetype& best = columns.below[size_t(i)];
            if (best < 0 || b.top() < lines[best].box.top()) best = j;
        }
    }
    for (qsizetype i = 0; i < n; ++i) {
        const qsizetype j = columns.below[size_t(i)];
        if (j < 0) continue;
        qsizetype& best = columns.above[size_t(j)];
        if (best < 0 || lines[i].box.top() > lines[best].box.top()) best = i;
    }
    return columns;
}

std::vector<Row> rowsOf(const QList<Line>& lines, const std::vector<Boundary>& boundaries) {
    std::vector<Row> rows;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QRectF& box = lines[i].box;
        Row* joined = nullptr;
        for (Row& row : rows) {
            const double gap =
                std::max(box.left(), row.box.left()) - std::min(box.right(), row.box.right());
            const double height = std::max(box.height(), row.box.height());
            if (box.center().y() > row.box.top() && box.center().y() < row.box.bottom() &&
                row.box.center().y() > box.top() && row.box.center().y() < box.bottom() &&
                gap <= 2 * height) {
                joined = &row;
                break;
            }
        }
        if (!joined) {
            rows.push_back({{size_t(i)}, box, {}, boundaries[size_t(i)]});
            continue;
        }
        joined->lines.push_back(size_t(i));
        joined->box |= box;
    }
    for (Row& row : rows) {
        std::sort(row.lines.begin(), row.lines.end(), [&](size_t a, size_t b) {
            return lines[qsizetype(a)].box.left() < lines[qsizetype(b)].box.left();
        });
        QStringList texts;
        for (const size_t i : row.lines) {
            texts.append(lines[qsizetype(i)].text.trimmed());
            if (row.boundary == Boundary::none) row.boundary = boundaries[i];
        }
        row.text = texts.join(u' ');
        if (row.boundary == Boundary::none && row.lines.size() > 1)
            row.boundary = looseBoundary(row.text);
    }
    return rows;
}

} // namespace razu::RewindScrubber::rules
