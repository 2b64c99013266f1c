#include "core/voice/SpeechWindows.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace razu::speechWindows {

QList<ChunkWindow> cut(qint64 start, qint64 end, qint64 longest, qint64 overlap) {
    QList<ChunkWindow> windows;
    if (end <= start) return windows;
    longest = std::max<qint64>(longest, 1);
    overlap = std::clamp<qint64>(overlap, 0, longest - 1);
    for (qint64 from = start;; from += longest - overlap) {
        const qint64 to = std::min(end, from + longest);
        windows.append({from, to});
        if (to == end) break;
    }
    return windows;
}

namespace {

struct Word {
    qsizetype start = 0; // where the word begins in its text
    QString key;         // the word without case and punctuation
};

QList<Word> words(const QString& text) {
    static const QRegularExpression nonBlank(QStringLiteral("\\S+"));
    QList<Word> found;
    for (auto it = nonBlank.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        QString key;
        for (const QChar c : match.capturedView())
            if (c.isLetterOrNumber()) key += c.toCaseFolded();
        found.append({match.capturedStart(), key});
    }
    return found;
}

// How many words at the start of `after` repeat the end of `before`, at most `most`.
int repeated(const QList<Word>& before, const QList<Word>& after, qsizetype most) {
    most = std::min({most, before.size(), after.size()});
    for (qsizetype n = most; n > 0; --n) {
        bool same = true;
        bool anyLetters = false;
        for (qsizetype i = 0; i < n && same; ++i) {
            const QString& a = before[before.size() - n + i].key;
            same = a == after[i].key;
            anyLetters = anyLetters || !a.isEmpty();
        }
        if (same && anyLetters) return static_cast<int>(n);
    }
    return 0;
}

// The words the overlap can hold at the faster of the two windows' rates.
qsizetype overlapWords(qsizetype beforeWords, qint64 beforeSamples, qsizetype afterWords,
                       qint64 afterSamples, qint64 overlap) {
    const auto rate = [](qsizetype words, qint64 samples) {
        return samples > 0 ? double(words) / double(samples) : 0.0;
    };
    const double words =
        std::max(rate(beforeWords, beforeSamples), rate(afterWords, afterSamples)) *
        double(overlap);
    return std::min<qsizetype>(maxOverlapWords, qsizetype(std::ceil(words)) + 2);
}

} // namespace

QString join(const QList<HeardText>& texts, qint64 overlap) {
    QString joined;
    QList<Word> last;
    qint64 lastSamples = 0;
    for (const HeardText& heard : texts) {
        const QList<Word> current = words(heard.text);
        if (current.isEmpty()) continue;
        const int skip = repeated(
            last, current,
            overlapWords(last.size(), lastSamples, current.size(), heard.samples, overlap));
        if (skip == current.size()) continue; // nothing but the overlap
        if (!joined.isEmpty()) joined += QLatin1Char(' ');
        joined += heard.text.mid(current[skip].start).trimmed();
        last = current;
        lastSamples = heard.samples;
    }
    return joined;
}

} // namespace razu::speechWindows
