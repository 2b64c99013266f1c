#include "app/voice/VoiceEngine.h"

#include "core/base/Defaults.h"
#include "core/base/Paths.h"

#include <QDirIterator>
#include <QFileInfo>

namespace razu {

VoiceEngine::VoiceEngine(QString variant, std::function<void(double)>)
    : variant_(std::move(variant)) {}

QString VoiceEngine::modelsFolder() {
    return paths::applicationSupport() + QStringLiteral("/models");
}

QString VoiceEngine::chosenVariant(const Defaults& defaults) {
    return defaults.string(QStringLiteral("voiceModel")).value_or(defaultVariant);
}

bool VoiceEngine::isDownloaded(const QString& variant) {
    return isDownloaded(variant, modelsFolder());
}

bool VoiceEngine::isDownloaded(const QString& variant, const QString& modelsFolder) {
    if (variant.isEmpty() || !QFileInfo(modelsFolder).isDir()) return false;
    // Without QDir::Hidden the walk neither lists nor enters hidden folders.
    QDirIterator walk(modelsFolder, QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks,
                      QDirIterator::Subdirectories);
    while (walk.hasNext()) {
        walk.next();
        if (walk.fileName() == variant) return true;
    }
    return false;
}

} // namespace razu
