#pragma once

#include "core/service/OutboxTypes.h"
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
    // absent optional fields left out; every "/" in a string written as "\/", the stored
    // form that other readers of the folder expect. decode reads both forms.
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
    // plain names of regular files are read: a name that would leave the folder, a
    // symbolic link, a FIFO or a device reads as nothing (and never blocks).
    std::optional<QByteArray> blob(const QString& fileName) const;
};

// A capture turned into its stored form: the spool writes it to an item folder, and the
// direct upload (when spooling failed) sends it from memory, so both name and count the
// parts the same way.
struct OutboxRecord {
    struct PartFile {
        QString name; // "part-" and the number, with the extension when there is one
        QByteArray bytes;
        bool operator==(const PartFile&) const = default;
    };

    OutboxPayload payload;
    QList<PartFile> files; // in part order
    // The data of the image and file parts, the UTF-8 bytes of the texts and of the values
    // of fields; the encoded payload is not included.
    qint64 sizeBytes = 0;

    static OutboxRecord make(const SpoolItem& item, const QString& clientRef,
                             const QDateTime& createdAt);
    // The bytes of the part file of that name; nothing for a name the record does not hold.
    std::optional<QByteArray> blob(const QString& fileName) const;
};

} // namespace razu
