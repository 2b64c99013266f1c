#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

namespace razu::test {

// A tray for StatusNotifierItems of the test's own: the watcher
// (org.kde.StatusNotifierWatcher on /StatusNotifierWatcher) with a host registered, as a
// desktop's panel would be, so that programs put their items there; and the host's side:
// activating an item and reading its menu (com.canonical.dbusmenu) as the panel would.
class FakeStatusNotifierHost : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ registeredItems)
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ hostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)
public:
    explicit FakeStatusNotifierHost(QDBusConnection bus, QObject* parent = nullptr);
    ~FakeStatusNotifierHost() override;

    // Whether the watcher's name and object are on the bus.
    bool isServing() const { return serving_; }

    // The registered items: each "BUS-NAME" or "BUS-NAME/PATH" as its program gave it.
    QStringList registeredItems() const { return items_; }
    bool hostRegistered() const { return true; }
    int protocolVersion() const { return 0; }

    // The bus name and object path of the first registered item; absent when none.
    std::optional<std::pair<QString, QString>> item() const;

    // One entry of the item's menu (separators left out).
    struct MenuEntry {
        int id = 0;
        QString label;    // without the mnemonic marks
        QString shortcut; // the shortcut property's keys joined with "+"; empty for none
        bool enabled = true;
    };

    // Calls the item's Activate (a left click on it) at a point of the screen, as a panel
    // does. False when the call failed.
    bool activate(int x = 0, int y = 0);
    // The item's menu, top to bottom; after asking the item to bring it up to date first
    // when askFirst, as most panels do, else as read straight away. Empty on failure.
    QList<MenuEntry> menuEntries(bool askFirst = true);
    // The labels of the item's menu, top to bottom (separators left out), after asking the
    // item to bring the menu up to date as a panel does before it shows it. Empty on failure.
    QStringList menuLabels();
    // Clicks the menu entry with this label. False when there is none or the call failed.
    bool clickMenu(const QString& label);

public slots:
    Q_SCRIPTABLE void RegisterStatusNotifierItem(const QString& service);
    Q_SCRIPTABLE void RegisterStatusNotifierHost(const QString& service);

signals:
    Q_SCRIPTABLE void StatusNotifierItemRegistered(const QString& service);
    Q_SCRIPTABLE void StatusNotifierItemUnregistered(const QString& service);
    Q_SCRIPTABLE void StatusNotifierHostRegistered();

private:
    QDBusConnection bus_;
    QStringList items_;
    QString menuPath_; // the item's menu object, once read
    bool serving_ = false;
};

} // namespace razu::test
