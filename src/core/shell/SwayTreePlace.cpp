#include "core/shell/SwayTreePlace.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace razu {

namespace {

QRectF rectOf(const QJsonObject& node) {
    const QJsonObject rect = node.value(QStringLiteral("rect")).toObject();
    return QRectF(rect.value(QStringLiteral("x")).toDouble(),
                  rect.value(QStringLiteral("y")).toDouble(),
                  rect.value(QStringLiteral("width")).toDouble(),
                  rect.value(QStringLiteral("height")).toDouble());
}

// Depth first through tiled and floating children; the output and workspace passed down.
std::optional<SwayTreePlace> search(const QJsonObject& node, quint32 window, QRectF output,
                                    QRectF workArea, int depth) {
    // sway's trees are a handful of levels deep; anything far deeper is not one.
    if (depth > 64) return std::nullopt;
    const QString type = node.value(QStringLiteral("type")).toString();
    if (type == QLatin1String("output")) output = rectOf(node);
    if (type == QLatin1String("workspace")) workArea = rectOf(node);
    const QJsonValue id = node.value(QStringLiteral("window"));
    if (id.isDouble() && quint32(id.toDouble()) == window && !output.isEmpty() &&
        !workArea.isEmpty())
        return SwayTreePlace{rectOf(node), output, workArea};
    for (const char* key : {"nodes", "floating_nodes"})
        for (const QJsonValue& child : node.value(QLatin1String(key)).toArray())
            if (auto found = search(child.toObject(), window, output, workArea, depth + 1))
                return found;
    return std::nullopt;
}

} // namespace

std::optional<SwayTreePlace> SwayTreePlace::of(const QByteArray& tree, quint32 window) {
    if (window == 0) return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(tree);
    if (!document.isObject()) return std::nullopt;
    return search(document.object(), window, {}, {}, 0);
}

} // namespace razu
