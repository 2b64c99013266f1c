#pragma once

#include "support/FakePortalRequests.h"

#include <QByteArray>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusObjectPath>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <optional>

namespace razu::test {

// The desktop portal's Screenshot interface on a test's bus
// (org.freedesktop.portal.Desktop, /org/freedesktop/portal/desktop), answering each request
// through its request object as the portal does: it writes the picture the test gave to a
// file and names it, or answers with the response the test chose, or holds the answer
// until the request is closed.
class FakeScreenshotPortal : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Screenshot")
    Q_PROPERTY(uint version READ version)
public:
    explicit FakeScreenshotPortal(QDBusConnection bus, QObject* parent = nullptr);
    ~FakeScreenshotPortal() override;
    bool isServing() const { return serving_; }
    uint version() const { return 2; }

    // What the next requests are answered with: response 0 writes picture to file and names
    // it (nothing is written when picture is empty); hold leaves them unanswered.
    uint response = 0;
    QString file;
    QByteArray picture;
    bool hold = false;

    // The options of each request, in order, and the request objects closed by the caller.
    QList<QVariantMap> requests;
    QStringList closed;

    // Sends a Response signal on a request object from another connection: a program that is
    // not the portal trying to answer in its place.
    static void spoof(QDBusConnection other, const QString& path, uint response,
                      const QVariantMap& results);

public slots:
    Q_SCRIPTABLE QDBusObjectPath Screenshot(const QString& parentWindow,
                                            const QVariantMap& options);

private:
    void answer(const QString& path);

    QDBusConnection bus_;
    bool serving_ = false;
    FakePortalRequests open_;
};

} // namespace razu::test
