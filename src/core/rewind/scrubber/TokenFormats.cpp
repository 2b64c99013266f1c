#include "core/rewind/scrubber/TokenFormats.h"

#include "core/rewind/RewindScrubber.h"
#include "core/rewind/scrubber/RulePatterns.h"

#include <QRegularExpression>

#include <array>

namespace razu::RewindScrubber::rules {
namespace {

// Tried in this order; a later pattern sees the placeholders left by earlier ones.
const std::array<QRegularExpression, 8>& tokenPatterns() {
    static const std::array<QRegularExpression, 8> patterns{
        // The opening line of a PEM or PGP private key block; the encoded lines below it are
        // found by scrub(), which sees the neighbouring lines.
        compiled(QStringLiteral("-----BEGIN [A-Z ]*PRIVATE KEY(?: BLOCK)?-----")),
        // AI provider API keys: sk-, sk-proj-, sk-ant-.
        compiled(QStringLiteral("\\bsk-(?:proj-|ant-)?[A-Za-z0-9_-]{16,}")),
        // Code-hosting classic tokens: ghp_, gho_, ghu_, ghs_, ghr_.
        compiled(QStringLiteral("\\bgh[pousr]_[A-Za-z0-9]{30,}")),
        // Code-hosting fine-grained tokens.
        compiled(QStringLiteral("\\bgithub_pat_[A-Za-z0-9_]{40,}")),
        // Our own service's access keys.
        compiled(QStringLiteral("\\bbq[a-z]_[A-Za-z0-9_-]{16,}")),
        // Cloud access-key ids, long-term and temporary.
        compiled(QStringLiteral("\\b(?:AKIA|ASIA)[A-Z0-9]{16}\\b")),
        // Team-chat workspace tokens: xoxb-, xoxa-, xoxp-, xoxr-, xoxs-.
        compiled(QStringLiteral("\\bxox[baprs]-[A-Za-z0-9-]{10,}")),
        // JSON Web Tokens in compact form: a base64url JSON header starts "eyJ".
        compiled(QStringLiteral("\\beyJ[A-Za-z0-9_-]{8,}\\.[A-Za-z0-9_-]{8,}\\.[A-Za-z0-9_-]{8,}")),
    };
    return patterns;
}

} // namespace

int redactTokenFormats(QString& text) {
    const QString mark = placeholder.toString();
    int count = 0;
    for (const auto& pattern : tokenPatterns())
        count += replaceAll(text, pattern, [&](const auto&) { return mark; });
    return count;
}

} // namespace razu::RewindScrubber::rules
