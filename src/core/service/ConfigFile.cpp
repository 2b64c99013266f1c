#include "core/service/ConfigFile.h"

#include "core/base/Defaults.h"
#include "core/base/Files.h"
#include "core/base/Json.h"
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

std::optional<QString> legacyToken(const Defaults& defaults, const QString& tokensMapFile,
                                   const QString& tokenFile) {
    if (const auto token = defaults.string(QStringLiteral("token")); token && !token->isEmpty())
        return token;

    if (const auto bytes = files::readFile(tokensMapFile)) {
        if (const auto object = parseJsonObject(*bytes)) {
            bool allTexts = true;
            for (const QJsonValue& value : *object)
                allTexts = allTexts && value.isString();
            if (allTexts && !object->isEmpty()) {
                const auto workspace = defaults.string(QStringLiteral("workspace"));
                const QString named = workspace ? object->value(*workspace).toString() : QString();
                if (!named.isEmpty()) return named;
                // Keys come sorted; only the first member is tried.
                const QString first = object->begin()->toString();
                if (!first.isEmpty()) return first;
            }
        }
    }

    if (const auto bytes = files::readFile(tokenFile)) {
        const QString token = QString::fromUtf8(*bytes).trimmed();
        if (!token.isEmpty()) return token;
    }
    return std::nullopt;
}

} // namespace razu::ConfigFile
