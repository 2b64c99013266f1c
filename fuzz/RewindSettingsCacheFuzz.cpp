// The cached copy of the Rewind settings, read from the user's defaults at start.

#include "FuzzCheck.h"

#include "core/rewind/RewindSettingsCache.h"

#include <QJsonDocument>
#include <QJsonObject>

using namespace razu;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray stored = fuzz::bytes(data, size);
    RAZU_FUZZ_CHECK(!RewindSettingsCache::load(stored, std::nullopt));

    // Load as the owner the envelope names, so the document inside is decoded too.
    const QJsonValue named =
        QJsonDocument::fromJson(stored).object().value(QStringLiteral("owner"));
    const QString owner = named.isString() ? named.toString() : QStringLiteral("acme/42");
    const auto loaded = RewindSettingsCache::load(stored, owner);
    if (!loaded) return 0;
    RAZU_FUZZ_CHECK(!RewindSettingsCache::load(stored, owner + QLatin1Char('x')));

    // What loads is stored again and loads the same, for the same owner only.
    if (!owner.isValidUtf16()) return 0;
    const auto again = RewindSettingsCache::encode(*loaded, owner);
    RAZU_FUZZ_CHECK(again);
    const auto reloaded = RewindSettingsCache::load(*again, owner);
    RAZU_FUZZ_CHECK(reloaded && *reloaded == *loaded);
    return 0;
}
