#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>

namespace razu::test {

// A portal's request object: takes Close and reports it.
class FakePortalRequest : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Request")
public:
    std::function<void()> onClose;
public slots:
    Q_SCRIPTABLE void Close() {
        if (onClose) onClose();
    }
};

// The request objects of a fake portal: each call opens one at the path the caller's
// handle token names, and the answer comes later as its Response signal, as the portal
// does; a request the caller closes first is gone and gets no answer.
class FakePortalRequests {
public:
    FakePortalRequests(QDBusConnection bus, QObject* owner);
    ~FakePortalRequests(); // takes the open ones off the bus
    FakePortalRequests(const FakePortalRequests&) = delete;
    FakePortalRequests& operator=(const FakePortalRequests&) = delete;

    // Opens the request of a call from sender with these options; closed hears its path
    // when the caller closes it.
    QString open(const QString& sender, const QVariantMap& options,
                 std::function<void(const QString& path)> closed = {});
    // Sends the answer on the request's object and takes it off the bus; nothing for a
    // request no longer open.
    void respond(const QString& path, uint response, const QVariantMap& results);

private:
    QDBusConnection bus_;
    QObject* owner_;
    QStringList open_;
};

} // namespace razu::test
