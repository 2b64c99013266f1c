#include "core/day/Promote.h"

#include "core/base/Defaults.h"

#include <QStringList>

namespace razu {
namespace {

// Every character with the Unicode White_Space property: the space separators, the tab
// and the line breaks (LF, VT, FF, CR, NEL, LS, PS). Deliberately not QString::trimmed(),
// whose set is Qt's to change.
bool isWhiteSpace(QChar c) {
    const char16_t u = c.unicode();
    if (u >= 0x09 && u <= 0x0D) return true;
    if (u == 0x85 || u == 0x2028 || u == 0x2029) return true;
    return c.category() == QChar::Separator_Space;
}

// The full trim: space separators, the tab and every line break, at both ends.
QString fullTrim(const QString& text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isWhiteSpace(text.at(begin)))
        ++begin;
    while (end > begin && isWhiteSpace(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

} // namespace

std::optional<PromoteTarget> PromoteTarget::parse(const QString& text) {
    const QString trimmed = fullTrim(text);
    if (trimmed.isEmpty()) return std::nullopt;
    for (const QChar c : trimmed) {
        if (isWhiteSpace(c)) return std::nullopt;
    }

    const QStringList pieces = trimmed.split(QLatin1Char('/'), Qt::KeepEmptyParts);
    if (pieces.size() == 1) return PromoteTarget{std::nullopt, trimmed};
    if (pieces.size() == 2 && !pieces[0].isEmpty() && !pieces[1].isEmpty())
        return PromoteTarget{pieces[0], pieces[1]};
    return std::nullopt;
}

QString PromoteTarget::label() const {
    return hasWorkspace() ? *workspace + QLatin1Char('/') + project : project;
}

QMap<QString, QString> PromoteTarget::body() const {
    QMap<QString, QString> fields{{QStringLiteral("project"), project}};
    if (hasWorkspace()) fields.insert(QStringLiteral("workspace"), *workspace);
    return fields;
}

std::optional<PromoteTarget> PromoteTarget::remembered(const Defaults& defaults) {
    const std::optional<QString> stored = defaults.string(key.toString());
    if (!stored) return std::nullopt;
    return parse(*stored);
}

void PromoteTarget::remember(Defaults& defaults) const {
    defaults.set(key.toString(), label());
}

PromoteVerb PromoteVerb::resolve(const QString& args,
                                 const std::optional<PromoteTarget>& remembered) {
    const QString trimmed = fullTrim(args);
    if (!trimmed.isEmpty()) {
        if (std::optional<PromoteTarget> target = PromoteTarget::parse(trimmed))
            return promote(std::move(*target), true);
        return invalid();
    }
    if (remembered) return promote(*remembered, false);
    return needsTarget();
}

} // namespace razu
