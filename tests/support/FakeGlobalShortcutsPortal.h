#pragma once

#include "platform/linux/PortalGlobalShortcuts.h"
#include "support/FakePortalRequests.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusObjectPath>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <map>

namespace razu::test {

// A portal's session object: takes Close and reports it.
class FakePortalSession : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Session")
public:
    std::function<void()> onClose;
public slots:
    Q_SCRIPTABLE void Close() {
        if (onClose) onClose();
    }
};

// The desktop portal's GlobalShortcuts interface (version 1) on a test's bus
// (org.freedesktop.portal.Desktop, /org/freedesktop/portal/desktop), answering each
// request through its request object after the call returns, as the portal does. The "user"
// confirms every proposed shortcut with its preferred trigger unless `choose` says
// otherwise; the test sends activations and changes as the desktop would, takes the portal
// off the bus and puts it back.
class FakeGlobalShortcutsPortal : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.GlobalShortcuts")
    Q_PROPERTY(uint version READ version)
public:
    using Shortcuts = QList<platform::PortalShortcut>;

    explicit FakeGlobalShortcutsPortal(QDBusConnection bus, QObject* parent = nullptr);
    ~FakeGlobalShortcutsPortal() override;
    bool isServing() const { return serving_; }
    uint version() const { return 1; }

    // How BindShortcuts is answered: the response (1: the user declined); the keys the
    // user picks for a shortcut id in place of its preferred trigger ("" for none); whether
    // the answer names the shortcuts (else only ListShortcuts does); hold leaves it open.
    uint bindResponse = 0;
    std::map<QString, QString> choose;
    bool answerNamesShortcuts = true;
    bool holdBind = false;

    // What the program asked: the sessions made (paths), the shortcuts of each bind, the
    // sessions it closed, and how many times it listed the shortcuts.
    QStringList sessions;
    QList<Shortcuts> binds;
    QStringList closedSessions;
    int lists = 0;

    // The session the last bind was for.
    QString boundSession() const { return boundSession_; }

    // Signals as the desktop sends them, for the last bound session (or the one given).
    void activate(const QString& shortcut, const QString& session = {});
    void deactivate(const QString& shortcut, const QString& session = {});
    void changeKeys(const QString& shortcut, const QString& keys);
    // Ends the last session from the desktop's side.
    void endSession();
    // Answers a bind left open by holdBind.
    void answerBind();

    // Leaves the bus and comes back, as a portal that exits and is started again.
    void leave();
    bool comeBack();

    // Sends a signal of the interface from another connection: a program that is not the
    // portal trying to press the program's keys or rename them.
    static void spoof(QDBusConnection other, const QString& member, const QVariantList& arguments);

public slots:
    Q_SCRIPTABLE QDBusObjectPath CreateSession(const QVariantMap& options);
    Q_SCRIPTABLE QDBusObjectPath BindShortcuts(
        const QDBusObjectPath& session, const QList<razu::platform::PortalShortcut>& shortcuts,
        const QString& parentWindow, const QVariantMap& options);
    Q_SCRIPTABLE QDBusObjectPath ListShortcuts(const QDBusObjectPath& session,
                                               const QVariantMap& options);

private:
    void send(const QString& member, const QVariantList& arguments);
    Shortcuts confirmed() const;

    QDBusConnection bus_;
    bool serving_ = false;
    FakePortalRequests requests_;
    QStringList sessionObjects_;
    QString boundSession_;
    QString heldRequest_;
    Shortcuts bound_;
};

} // namespace razu::test
