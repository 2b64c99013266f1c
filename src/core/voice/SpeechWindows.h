#pragma once

#include "core/voice/Meeting.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace razu::speechWindows {

// The windows a decoder that reads at most `longest` samples at a time needs to hear
// [start, end): each at most `longest` long, each after the first reaching back `overlap`
// samples into the one before, so a word at a seam is heard whole at least once. One window
// when the range fits (none when it is empty). An overlap that would keep the windows from
// moving on is shortened to leave them one sample of progress.
QList<ChunkWindow> cut(qint64 start, qint64 end, qint64 longest, qint64 overlap);

// One window's text and how many samples the window held.
struct HeardText {
    QString text;
    qint64 samples = 0;
};

// The most words an overlap may hold whatever the windows' rate of speech.
inline constexpr int maxOverlapWords = 8;

// The texts of consecutive windows that overlap by `overlap` samples, as one text in order.
// Where a text begins with the words the text before it ended with (heard in both
// windows), those words are kept once: the longest such run, compared without case and
// punctuation, of no more words than the overlap holds at the faster of the two windows'
// rates of words (rounded up, two more for words cut at the seam, at most
// maxOverlapWords). Texts are trimmed and joined with one space (their inner spacing
// stays); blank texts add nothing.
QString join(const QList<HeardText>& texts, qint64 overlap);

} // namespace razu::speechWindows
