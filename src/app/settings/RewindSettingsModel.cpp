#include "app/settings/RewindSettingsModel.h"

#include "core/base/Text.h"
#include "core/service/OutboxStore.h"

namespace razu {

RewindSettingsModel::RewindSettingsModel(RewindCapture* capture, HotKeys* hotKeys,
                                         std::shared_ptr<OutboxStore> outbox, QObject* parent)
    : QObject(parent)
    , capture_(capture)
    , hotKeys_(hotKeys)
    , outbox_(std::move(outbox)) {}

QString RewindSettingsModel::describe(const RewindAPIError& error) {
    using Kind = RewindAPIError::Kind;
    switch (error.kind) {
    case Kind::notSignedIn:
        return QStringLiteral("sign in (Account tab) to sync Rewind settings");
    case Kind::transport:
        return QStringLiteral("brisquel unreachable \u2014 kept on this Mac, retrying later");
    case Kind::invalid:
        return text::prefixCharacters(error.text, 120);
    case Kind::refused:
        if (error.code == QLatin1String("rewind_forbidden"))
            return QStringLiteral("turned off by your organization");
        return QStringLiteral("refused: ") + error.code;
    case Kind::http:
        return QStringLiteral("the server answered HTTP ") + QString::number(error.status);
    case Kind::decode:
        return QStringLiteral("could not read the server's answer");
    case Kind::conflict:
        return QStringLiteral("changed elsewhere \u2014 reopen Settings to see the latest");
    }
    return {};
}

} // namespace razu
