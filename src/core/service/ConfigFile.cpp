#include "core/service/ConfigFile.h"

#include "core/base/Files.h"
#include "core/service/Auth.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace razu::ConfigFile {

std::optional<QString> plaintextToken(const QString& configPath, const QString& origin) {
    const std::optional<QByteArray> bytes = files::readFile(configPath);
    if (!bytes) return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(*bytes);
    if (!document.isObject()) return std::nullopt;

    const QJsonValue servers = document.object().value(QStringLiteral("servers"));
    if (!servers.isObject()) return std::nullopt;
    const QJsonValue server = servers.toObject().value(Auth::normalizeOrigin(origin));
    if (!server.isObject()) return std::nullopt;
    const QJsonValue token = server.toObject().value(QStringLiteral("token"));
    if (!token.isString() || token.toString().isEmpty()) return std::nullopt;
    return token.toString();
}

} // namespace razu::ConfigFile
