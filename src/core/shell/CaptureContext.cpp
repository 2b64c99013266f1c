#include "core/shell/CaptureContext.h"

#include "core/base/Json.h"
#include "core/base/Text.h"

#include <QJsonDocument>

namespace razu {
namespace {

constexpr int maxCharacters = 200;

std::optional<QString> normalizeField(const std::optional<QString>& field) {
    if (!field) return std::nullopt;
    const QString trimmed = field->trimmed();
    if (trimmed.isEmpty()) return std::nullopt;

    // Grapheme clusters, so an accented letter written with a combining mark counts once.
    return text::prefixCharacters(trimmed, maxCharacters);
}

bool sameText(const std::optional<QString>& a, const std::optional<QString>& b) {
    if (!a || !b) return !a && !b;
    return a->normalized(QString::NormalizationForm_C) ==
           b->normalized(QString::NormalizationForm_C);
}

} // namespace

CaptureContext CaptureContext::normalized() const {
    return CaptureContext{normalizeField(app), normalizeField(window), normalizeField(event)};
}

std::optional<QString> CaptureContext::caption() const {
    const CaptureContext n = normalized();
    if (!n.app) return std::nullopt;
    QString text = *n.app;
    if (n.window) text += QStringLiteral(" \u2014 ") + *n.window;
    if (n.event) text += QStringLiteral(" \u00B7 ") + *n.event;
    return text;
}

QString CaptureContext::json() const {
    return QString::fromUtf8(encodeJson(normalized().toJsonObject()));
}

QJsonObject CaptureContext::toJsonObject() const {
    QJsonObject object;
    if (app) object.insert(QStringLiteral("app"), *app);
    if (window) object.insert(QStringLiteral("window"), *window);
    if (event) object.insert(QStringLiteral("event"), *event);
    return object;
}

std::optional<CaptureContext> CaptureContext::fromJsonObject(const QJsonObject& object,
                                                             QString* error) {
    JsonReader reader(object);
    CaptureContext context{reader.optionalString(QStringLiteral("app")),
                           reader.optionalString(QStringLiteral("window")),
                           reader.optionalString(QStringLiteral("event"))};
    if (!reader.ok()) {
        if (error) *error = QStringLiteral("context: ") + reader.error();
        return std::nullopt;
    }
    return context;
}

bool CaptureContext::operator==(const CaptureContext& other) const {
    return sameText(app, other.app) && sameText(window, other.window) &&
           sameText(event, other.event);
}

} // namespace razu
