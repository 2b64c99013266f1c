#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

namespace razu {

// Where a capture happened: the application in front, its front window's title and the
// calendar event in progress. The stored fields have no length limit; normalized() gives
// the cleaned copy that is shown, uploaded and written as JSON.
struct CaptureContext {
    std::optional<QString> app;
    std::optional<QString> window;
    std::optional<QString> event;

    // Each field trimmed of white space at both ends, blank ones absent, and at most 200
    // user-perceived characters kept.
    CaptureContext normalized() const;
    // "app — window · event" from the normalized fields; nothing without an application.
    std::optional<QString> caption() const;
    // Compact JSON of the normalized context with sorted keys; "{}" when empty.
    QString json() const;

    // The field-by-field JSON form used inside stored payloads: absent fields left out.
    QJsonObject toJsonObject() const;
    // Missing or null keys read as absent; any other non-string under one of the three
    // keys fails the whole context (error says why). Other keys are ignored.
    static std::optional<CaptureContext> fromJsonObject(const QJsonObject& object,
                                                        QString* error = nullptr);

    // Texts compare under Unicode canonical equivalence.
    bool operator==(const CaptureContext& other) const;
};

} // namespace razu
