#pragma once

#include "platform/GlobalHotKeys.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <map>
#include <memory>
#include <optional>
#include <set>

class QDBusMessage;
class QDBusServiceWatcher;

namespace razu::platform {

class PortalRequest;

// One shortcut as the portal's GlobalShortcuts interface passes it (a(sa{sv})): its id and
// its properties ("description" and "preferred_trigger" asked for; "description" and
// "trigger_description" answered).
struct PortalShortcut {
    QString id;
    QVariantMap properties;
};
QDBusArgument& operator<<(QDBusArgument& argument, const PortalShortcut& shortcut);
const QDBusArgument& operator>>(const QDBusArgument& argument, PortalShortcut& shortcut);

// Global hot keys through the desktop portal's GlobalShortcuts interface
// (org.freedesktop.portal.GlobalShortcuts), where the desktop, not the program, holds the
// keys: the chords registered on one turn of the event loop are proposed together in one
// session, the desktop asks the user to confirm them or to choose others, and the keys it
// confirms (and any the user sets later in its settings) are what fire the actions and what
// the program shows. Nothing counts as firing until the desktop has confirmed it.
//
// A session can be bound once, so a chord proposed anew (one not in the session, or
// another chord for an id) starts a new session, and the desktop may ask again; letting go
// of an id keeps it in the session and only stops its events. A user who declines, a portal
// that refuses, and a portal that goes away leave no chord firing, with the reason; a
// portal that comes back is asked again. Activations and the session's answers are taken
// from the portal's own bus name alone. Main thread only.
class PortalGlobalShortcuts final : public QObject, public GlobalHotKeys {
    Q_OBJECT
public:
    static inline const QString interface =
        QStringLiteral("org.freedesktop.portal.GlobalShortcuts");

    // bus: the session bus by default; tests give a private one.
    explicit PortalGlobalShortcuts(std::optional<QDBusConnection> bus = std::nullopt);
    ~PortalGlobalShortcuts() override;

    // Whether the desktop's portal offers global shortcuts on the bus; nothing when it gave
    // no answer in time (a portal still starting at login). Blocks for a few seconds at
    // most: the first question may start the portal.
    static std::optional<bool> offered(const QDBusConnection& bus);
    // Tells the portal which program this connection is, where the portal asks programs
    // that it cannot name otherwise (one not started from its desktop entry), since some
    // desktops give global shortcuts only to a program they can name. Must come before any
    // other portal call on the connection; a portal without the question, or one that knows
    // the program already, is left as it is.
    static void introduce(const QDBusConnection& bus, const QString& appId);

    std::optional<QString> unavailableReason() const override;
    Registration registerHotKey(std::uint32_t id, const HotKeySpec& chord) override;
    void unregisterHotKey(std::uint32_t id) override;
    bool desktopChoosesKeys() const override { return true; }
    QString confirmedKeys(std::uint32_t id) const override;

    // The shortcut id of an action in the portal.
    static QString shortcutId(std::uint32_t id);

private slots:
    void activated(const QDBusObjectPath& session, const QString& shortcut, qulonglong timestamp,
                   const QVariantMap& options);
    void deactivated(const QDBusObjectPath& session, const QString& shortcut, qulonglong timestamp,
                     const QVariantMap& options);
    void shortcutsChanged(const QDBusMessage& message);
    void sessionClosed();
    void ownerChanged(const QString& name, const QString& oldOwner, const QString& newOwner);

private:
    enum class State {
        idle,     // nothing proposed yet, or the portal came back
        binding,  // a session is being made or its shortcuts proposed
        bound,    // the desktop answered; confirmed_ holds its keys
        declined, // the user said no
        failed,   // the portal refused or failed
        gone,     // the portal left the bus
    };

    void schedule();
    void reconcile();
    void createSession();
    void bind();
    void answered(uint response, const QVariantMap& results);
    void list();
    void takeShortcuts(const QVariant& shortcuts);
    void stop(State state, const QString& why = {});
    void closeSession();
    void releaseHeld();
    void changed();
    std::optional<std::uint32_t> idOf(const QDBusObjectPath& session,
                                      const QString& shortcut) const;

    QDBusConnection bus_;
    State state_ = State::idle;
    QString failure_;                              // why the portal failed
    std::map<std::uint32_t, HotKeySpec> wanted_;   // the chords registered now
    std::map<std::uint32_t, HotKeySpec> proposed_; // what the session was bound with
    std::map<std::uint32_t, QString> confirmed_;   // the desktop's keys for each id
    std::set<std::uint32_t> held_;                 // activated and not yet deactivated
    QString session_;
    std::unique_ptr<PortalRequest> request_;
    bool scheduled_ = false;
    QDBusServiceWatcher* watcher_ = nullptr;
};

} // namespace razu::platform

Q_DECLARE_METATYPE(razu::platform::PortalShortcut)
