#include "core/service/SessionExpiry.h"

#include <QCryptographicHash>

namespace razu {

std::optional<QString> SessionExpiry::fingerprint(const std::optional<QString>& token) {
    if (!token || token->isEmpty()) return std::nullopt;
    const QByteArray digest = QCryptographicHash::hash(token->toUtf8(), QCryptographicHash::Sha256);
    return QString::fromLatin1(digest.toHex());
}

bool SessionExpiry::isExpired(const std::optional<QString>& current) const {
    if (!rejected) return false;
    const std::optional<QString> print = fingerprint(current);
    return print && *print == *rejected;
}

bool SessionExpiry::reject(const std::optional<QString>& used) {
    const std::optional<QString> print = fingerprint(used);
    if (!print || print == rejected) return false;
    rejected = print;
    return true;
}

QString SessionExpiry::description() const {
    if (!rejected) return QStringLiteral("SessionExpiry(none)");
    return QStringLiteral("SessionExpiry(rejected: ") + rejected->left(8) + QStringLiteral("…)");
}

} // namespace razu
