#pragma once

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QThread>

#include <map>
#include <memory>
#include <mutex>

namespace razu::test {

// What the service holds and answers, on its own thread.
class FakeKGlobalAccelService : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.KGlobalAccel")
public:
    mutable std::mutex lock;
    QList<int> heldElsewhere;
    QStringList calls;
    std::map<QString, QList<int>> keys;

public slots:
    Q_SCRIPTABLE void doRegister(const QStringList& actionId);
    Q_SCRIPTABLE QList<int> setShortcut(const QStringList& actionId, const QList<int>& keys,
                                        uint flags);
    Q_SCRIPTABLE QDBusObjectPath getComponent(const QString& componentUnique);
};

// KDE's shortcut service (org.kde.kglobalaccel at /kglobalaccel) on a test's bus, answering
// from a thread of its own, since the program waits for its answers on the main thread. It
// gives an action the keys asked for unless another program's action holds them, and the
// test presses and releases an action's keys as the desktop would.
class FakeKGlobalAccel {
public:
    static inline const QString component = QStringLiteral("brisquel-razu");

    explicit FakeKGlobalAccel(QDBusConnection bus);
    ~FakeKGlobalAccel();
    bool isServing() const { return serving_; }

    // Keys (Qt key combinations) that another program's action holds.
    void holdElsewhere(int key);
    // What the program did: "doRegister action-4 Open or close the hub", "setShortcut
    // action-4 [<key>] 6", in order; and the keys each action holds now.
    QStringList calls() const;
    std::map<QString, QList<int>> keys() const;

    // The component's signals for an action, as the service sends them (the component
    // object's path is the one getComponent gives).
    void press(const QString& action, const QString& componentUnique = component);
    void release(const QString& action, const QString& componentUnique = component);
    static QString componentPath();

private:
    void send(const QString& member, const QString& componentUnique, const QString& action);

    QDBusConnection bus_;
    QThread thread_;
    FakeKGlobalAccelService* service_ = nullptr;
    bool serving_ = false;
};

} // namespace razu::test
