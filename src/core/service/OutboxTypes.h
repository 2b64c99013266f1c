#pragma once

// The outbox's value types, apart from the store itself, so that the capture paths, the
// hub and the upload code can name them without pulling in the store and its queue.

#include "core/shell/CaptureContext.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>

#include <optional>
#include <variant>

namespace razu {

// One part of a capture as the capture paths hand it over (OutboxStore::SpoolPart).
struct SpoolPart {
    struct Image {
        QByteArray bytes;
        QString contentType;
        QString fileExtension;
        bool operator==(const Image&) const = default;
    };
    struct File {
        QByteArray bytes;
        QString contentType;
        QString filename;
        bool operator==(const File&) const = default;
    };
    struct Text {
        QString text;
        bool operator==(const Text&) const = default;
    };
    struct Todo {
        QString text;
        bool operator==(const Todo&) const = default;
    };

    std::variant<Image, File, Text, Todo> value;

    static SpoolPart image(QByteArray bytes, QString contentType, QString fileExtension) {
        return {Image{std::move(bytes), std::move(contentType), std::move(fileExtension)}};
    }
    static SpoolPart file(QByteArray bytes, QString contentType, QString filename) {
        return {File{std::move(bytes), std::move(contentType), std::move(filename)}};
    }
    static SpoolPart text(QString text) { return {Text{std::move(text)}}; }
    static SpoolPart todo(QString text) { return {Todo{std::move(text)}}; }

    bool operator==(const SpoolPart&) const = default;
};

// Everything a new item is made of besides its reference and date (OutboxStore::SpoolItem).
struct SpoolItem {
    QString kind;
    QString actor;
    QList<SpoolPart> parts;
    std::optional<CaptureContext> context;
    std::optional<QString> type;
    std::optional<QMap<QString, QString>> fields;
    std::optional<QString> owner;
};

// The result of one upload as the uploader reports it.
struct UploadOutcome {
    struct Success {
        bool deduped = false; // the service already had this client reference
        std::optional<QByteArray> response;
        bool operator==(const Success&) const = default;
    };
    struct Permanent {
        QString reason;
        bool operator==(const Permanent&) const = default;
    };
    struct Transient {
        QString reason;
        bool operator==(const Transient&) const = default;
    };

    std::variant<Success, Permanent, Transient> value;

    static UploadOutcome success(bool deduped, std::optional<QByteArray> response) {
        return {Success{deduped, std::move(response)}};
    }
    static UploadOutcome permanent(QString reason) { return {Permanent{std::move(reason)}}; }
    static UploadOutcome transient(QString reason) { return {Transient{std::move(reason)}}; }

    bool operator==(const UploadOutcome&) const = default;
};

// One snap as the hub and the settings show it (OutboxStore::ItemState).
struct OutboxItemState {
    QString id;
    QString kind;
    QDateTime createdAt;
    qint64 sizeBytes = 0;
    qint64 attempts = 0;
    std::optional<QDateTime> nextRetry;
    bool operator==(const OutboxItemState&) const = default;
};

// The spool's counters (OutboxStore::Snapshot). items holds snaps only; the pending
// figures count every entry, frames included, so readers that show snaps subtract the
// frame figures.
struct OutboxSnapshot {
    QList<OutboxItemState> items;
    qint64 pendingCount = 0;
    qint64 pendingBytes = 0;
    std::optional<QString> lastError;
    qint64 frameCount = 0;
    qint64 frameBytes = 0;
};

} // namespace razu
