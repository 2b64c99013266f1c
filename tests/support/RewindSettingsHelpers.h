#pragma once

#include "core/rewind/RewindSettings.h"

#include <QJsonDocument>
#include <QtTest/qtestcase.h>

#include <functional>

namespace razu {
// Lets QCOMPARE show the two documents when they differ.
inline char* toString(const RewindSettings& settings) {
    return qstrdup(QJsonDocument(settings.toJson()).toJson(QJsonDocument::Compact).constData());
}
} // namespace razu

namespace razu::test {

using Edit = std::function<void(RewindSettings&)>;

// The default document with one edit applied.
inline RewindSettings edited(const Edit& edit) {
    RewindSettings settings = RewindSettings::defaults();
    edit(settings);
    return settings;
}

// The error text of a result; empty when it holds a value.
template <typename T> QString errorOf(const RewindSettingsResult<T>& result) {
    if (const auto* error = std::get_if<RewindSettingsError>(&result)) return error->description;
    return {};
}

} // namespace razu::test
