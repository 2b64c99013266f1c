#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

namespace razu {

// One running copy per user and session bus. The first start owns the name
// "org.brisquel.Razu.Instance" and serves, on the object "/org/brisquel/Razu/Instance",
//
//   org.brisquel.Razu.Instance.OpenHub()
//   org.brisquel.Razu.Instance.Snap(s kind)      kind: "area", "screen" or "clipboard"
//
// A later start finds the name owned, asks its owner to open the hub (or, started with
// "--snap KIND", for that snap) and ends without building anything of its own. The bus gives the
// name up when its owner's connection closes, so a copy that crashed never blocks the next start.
// The call is answered only for a caller of the owner's own Unix user. The calls are served on the
// main thread; claim() runs on the thread that made the object.
class SingleInstance : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.brisquel.Razu.Instance")
public:
    static inline const QString serviceName = QStringLiteral("org.brisquel.Razu.Instance");
    static inline const QString objectPath = QStringLiteral("/org/brisquel/Razu/Instance");
    static inline const QString interfaceName = QStringLiteral("org.brisquel.Razu.Instance");

    // How long a start waits, at most, for the bus and a running copy to answer.
    static constexpr std::chrono::milliseconds defaultDeadline{5000};

    enum class Outcome {
        // This is the one copy (also when there is no bus to ask: then nothing can be
        // handed over, and the program runs on its own).
        first,
        // A running copy took the request; this one ends.
        handedOver,
        // A copy runs but did not take the request in time, or refused it.
        unanswered,
    };
    struct Claim {
        Outcome outcome = Outcome::first;
        // Why, for the log: the bus missing, the running copy's silence or refusal.
        QString reason;
    };

    explicit SingleInstance(QDBusConnection bus, QObject* parent = nullptr);
    ~SingleInstance() override;

    // Takes the name, or hands over to its owner, blocking at most the deadline in all:
    // the owner is asked for the snap of that kind when one is given, else for its hub.
    Claim claim(std::chrono::milliseconds deadline = defaultDeadline,
                const std::optional<QString>& snap = std::nullopt);

    // Called on the main thread when another start of the same user asked for the hub.
    std::function<void()> onOpenHub;
    // The same for a snap of a kind that the command line allows.
    std::function<void(const QString& kind)> onSnap;

    // The Unix user whose callers are served; by default this process's own.
    uint ownUid;

public slots:
    Q_SCRIPTABLE void OpenHub();
    Q_SCRIPTABLE void Snap(const QString& kind);

private:
    // Answers a call from the bus only for a caller of the own user, then runs work.
    void serveOwnUser(std::function<void()> work);

    QDBusConnection bus_;
    bool exported_ = false;
    bool owner_ = false;
};

} // namespace razu
