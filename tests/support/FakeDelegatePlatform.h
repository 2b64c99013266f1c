#pragma once

// Stand-ins for the parts of the application delegate's platform that tests of the whole
// delegate share.

#include "app/voice/ModelDownloads.h"
#include "platform/SessionEnd.h"

#include <QDir>
#include <QString>

#include <functional>

namespace razu::test {

// A session end that never comes unless the test calls `end`.
class FakeSessionEnd final : public platform::SessionEnd {
public:
    bool start(std::function<void()> onEnding) override {
        end = std::move(onEnding);
        return true;
    }
    std::function<void()> end;
};

// Models are found where they are; nothing is fetched.
class LocalModels final : public ModelDownloader {
public:
    void download(const QString& variant, const QString& models, Progress, Done done) override {
        const QString folder = models + QLatin1Char('/') + variant;
        if (QDir(folder).exists())
            done({folder, std::nullopt});
        else
            done({{}, QStringLiteral("no downloads in tests")});
    }
};

} // namespace razu::test
