#pragma once

#include "support/AppProcess.h"
#include "support/FakeService.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcessEnvironment>
#include <QStringList>

#include <algorithm>

namespace razu::test {

// The program itself on the session's Wayland display, signed in to a fake service that has
// Rewind on at a frame a second and takes its uploads.
class WaylandRecordingApp {
public:
    WaylandRecordingApp() {
        service.reply("GET", "/api/v1/whoami",
                      FakeReply::json(200, QJsonObject{{"workspace", "acme"}}));
        service.reply(
            "GET", "/api/v1/diary/rewind/settings",
            FakeReply::json(
                200, QJsonObject{{"version", 3},
                                 {"allowed", true},
                                 {"capture", QJsonObject{{"enabled", true}, {"sampleSec", 1}}}}));
        service.reply("POST", uploadPath, FakeReply::json(200, QJsonObject{{"ok", true}}));
    }

    bool start() {
        QProcessEnvironment extra;
        extra.insert(QStringLiteral("WAYLAND_DISPLAY"),
                     qEnvironmentVariable("XDG_RUNTIME_DIR") + QLatin1Char('/') +
                         qEnvironmentVariable("WAYLAND_DISPLAY"));
        return app.start(service.origin(), QStringLiteral("tok-e2e"), extra);
    }

    // Whether a frame sent so far has every one of the words in its text, in any case.
    bool sentFrameWith(const QStringList& words) {
        for (const RecordedRequest& request : service.requests("POST", uploadPath)) {
            const auto parts = splitMultipart(request);
            if (!parts) continue;
            for (const MultipartPart& part : *parts) {
                if (part.name() != "frame") continue;
                const QString text =
                    QJsonDocument::fromJson(part.body).object().value("text").toString();
                const auto has = [&text](const QString& word) {
                    return text.contains(word, Qt::CaseInsensitive);
                };
                if (std::all_of(words.begin(), words.end(), has)) return true;
            }
        }
        return false;
    }

    const QByteArray uploadPath = "/api/v1/diary/razu";
    FakeService service;
    AppProcess app;
};

} // namespace razu::test
