#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <atomic>
#include <chrono>
#include <functional>
#include <variant>

namespace razu::platform {

// One call to the desktop portal (org.freedesktop.portal.Desktop) that answers later
// through a request object's Response signal. The signal is subscribed to before the call
// is made (a quick portal answers before the call returns), and taken only from the
// portal's own bus name, so that no other program can answer in its place.
class PortalRequest : public QObject {
    Q_OBJECT
public:
    // The portal's answer: 0 success, 1 cancelled by the user, 2 anything else; a call
    // that failed on the bus gives 2 with its message under "error".
    using Done = std::function<void(uint response, const QVariantMap& results)>;

    // Calls interface.method(arguments..., options) with a new "handle_token" in the
    // options. done runs once, in this object's thread, unless the request is closed first.
    PortalRequest(QDBusConnection bus, const QString& interface, const QString& method,
                  const QVariantList& arguments, QVariantMap options, Done done,
                  QObject* parent = nullptr);
    // An unanswered request is withdrawn.
    ~PortalRequest() override;

    // Withdraws the request; done is not called.
    void close();
    bool answered() const { return answered_; }

    struct Answer {
        uint response = 2;
        QVariantMap results;
    };
    // Why a wait ended without an answer; the request is withdrawn either way.
    enum class Unanswered { abandoned, timedOut };
    // Makes the call and waits for its answer in the calling thread, which must not be the
    // main thread, until abandon turns true or the time-out has passed.
    static std::variant<Answer, Unanswered>
    wait(QDBusConnection bus, const QString& interface, const QString& method,
         const QVariantList& arguments, const QVariantMap& options,
         const std::atomic<bool>& abandon, std::chrono::milliseconds timeout);

private slots:
    void response(uint code, const QVariantMap& results);

private:
    void listen(const QString& path);
    void finish(uint code, const QVariantMap& results);

    QDBusConnection bus_;
    QString path_;
    Done done_;
    bool answered_ = false;
    bool closed_ = false;
};

} // namespace razu::platform
