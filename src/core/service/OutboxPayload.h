#pragma once

#include "core/shell/CaptureContext.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>

#include <optional>

namespace razu {

// The description of one spool item, stored as "payload.json" in the item's folder
// next to its part files.
struct OutboxPayload {
    // One part of the capture as stored: image and file parts name their part file,
    // text and todo parts carry their text.
    struct Part {
        QString type; // "image", "file", "text" or "todo"
        std::optional<QString> file;
        std::optional<QString> filename;
        std::optional<QString> contentType;
        std::optional<QString> text;

        bool operator==(const Part&) const = default;
    };

    QString kind;
    QDateTime createdAt;
    QString clientRef;
    QString actor;
    QList<Part> parts;
    std::optional<CaptureContext> context;
    std::optional<QString> type;
    std::optional<QMap<QString, QString>> fields;
    std::optional<QString> owner;

    bool operator==(const OutboxPayload&) const = default;

    // Pretty-printed JSON with sorted keys; createdAt in whole seconds UTC with "Z";
    // absent optional fields left out.
    QByteArray encode() const;
    // The five required keys must be present with the right types; missing or null
    // optional keys read as absent; other keys are ignored. On failure error says why.
    static std::optional<OutboxPayload> decode(const QByteArray& bytes, QString* error = nullptr);
};

// What the uploader receives for one spool item.
struct OutboxItemHandle {
    QString id; // the payload's client reference
    OutboxPayload payload;
    QString directory; // the item folder

    // The contents of a file in the item folder, or nothing when it cannot be read. Only
    // plain names are looked up: a name that would leave the folder reads as nothing.
    std::optional<QByteArray> blob(const QString& fileName) const;
};

} // namespace razu
