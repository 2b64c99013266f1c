// The scrubber's engine: the families of rules, each in a file of its own beside this one,
// pass over a line one after the other; the lines of private key blocks, found across the
// lines of a frame, are replaced whole.

#include "core/rewind/RewindScrubber.h"

#include "core/rewind/scrubber/CardNumbers.h"
#include "core/rewind/scrubber/KeyBlocks.h"
#include "core/rewind/scrubber/LabelledValues.h"
#include "core/rewind/scrubber/MisreadTokens.h"
#include "core/rewind/scrubber/TokenFormats.h"
#include "core/rewind/scrubber/UrlPasswords.h"

#include <QStringList>

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

namespace razu::RewindScrubber {
namespace {

// The families of rules that redact one text, in the order they pass over it: each works on
// the output of the one before and sees the placeholders it left, so that a secret found once
// is not counted again. Each returns how many secrets it replaced.
using Pass = int (*)(QString& text);
constexpr std::array<Pass, 5> passes{
    rules::redactMisreadTokens,  // the token formats as recognition misreads them
    rules::redactTokenFormats,   // the token formats as written
    rules::redactUrlPasswords,   // passwords in a URL's user information
    rules::redactLabelledValues, // values after a password-like label
    rules::redactCardNumbers,    // Luhn-valid card numbers
};

} // namespace

Redaction redact(const QString& input) {
    Redaction result{input, 0};
    for (const Pass pass : passes)
        result.count += pass(result.text);
    return result;
}

Result scrub(const QList<Line>& lines) {
    std::vector<Redaction> redacted;
    redacted.reserve(size_t(lines.size()));
    for (const Line& line : lines)
        redacted.push_back(redact(line.text));

    // Lines of a private key block are replaced whole: the encoded body is the secret. Each
    // block is painted over as one area, in the place of its first line, so that the lines of
    // its body that recognition did not return are covered too.
    const rules::KeyBlocks blocks = rules::keyBlocks(lines);
    std::vector<bool> painted(blocks.areas.size(), false);

    Result result;
    QStringList texts;
    texts.reserve(lines.size());
    for (qsizetype i = 0; i < lines.size(); ++i) {
        Redaction& line = redacted[size_t(i)];
        const int block = blocks.blockOf[size_t(i)];
        if (block >= 0) {
            line.count = std::max(line.count, 1);
            line.text = placeholder.toString();
            if (!painted[size_t(block)]) result.boxes.append(blocks.areas[size_t(block)]);
            painted[size_t(block)] = true;
        } else if (line.count >= 1) {
            result.boxes.append(lines.at(i).box);
        }
        result.count += line.count;
        texts.append(std::move(line.text));
    }
    result.text = texts.join(QLatin1Char('\n'));
    return result;
}

} // namespace razu::RewindScrubber
