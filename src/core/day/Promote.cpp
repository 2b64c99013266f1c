#include "core/day/Promote.h"

#include "core/base/Defaults.h"
#include "core/base/Text.h"

#include <QStringList>

namespace razu {
namespace {

using text::fullTrim;
using text::isWhiteSpace;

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
