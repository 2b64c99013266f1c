#include "core/service/ClientRef.h"

#include <QList>
#include <QUuid>

namespace razu::ClientRef {

QString generate() {
    return QStringLiteral("razu-") + QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
}

bool isValid(const QString& reference) {
    if (reference.isEmpty()) return false;
    int count = 0;
    for (const uint scalar : reference.toUcs4()) {
        if (++count > 128) return false;
        const bool allowed = (scalar >= 'A' && scalar <= 'Z') ||
                             (scalar >= U'a' && scalar <= U'z') ||
                             (scalar >= U'0' && scalar <= U'9') || scalar == U'.' ||
                             scalar == U'_' || scalar == U':' || scalar == U'-';
        if (!allowed) return false;
    }
    return true;
}

} // namespace razu::ClientRef
