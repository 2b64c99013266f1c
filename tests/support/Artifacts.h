#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QString>
#include <QWidget>

namespace razu::test {

// Where a test keeps what a person should look at (screenshots): $RAZU_TEST_ARTIFACTS, else
// "artifacts" beside the tests. The folder is made on first use.
inline QString artifactPath(const QString& name) {
    const QString dir =
        qEnvironmentVariable("RAZU_TEST_ARTIFACTS",
                             QCoreApplication::applicationDirPath() + QStringLiteral("/artifacts"));
    QDir().mkpath(dir);
    return dir + QLatin1Char('/') + name;
}

// The widget as it draws itself now, saved under the artefacts folder; false on failure.
inline bool saveGrab(QWidget* widget, const QString& name) {
    return widget && widget->grab().save(artifactPath(name));
}

} // namespace razu::test
