#pragma once

#include "core/shell/StatusMenu.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusVariant>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>

namespace razu {

// The parts of the D-Bus menu interface (com.canonical.dbusmenu) that carry entries.
struct DBusMenuLayout { // (ia{sv}av): an entry with its properties and those under it
    int id = 0;
    QVariantMap properties;
    QList<DBusMenuLayout> children;
};
struct DBusMenuProperties { // (ia{sv})
    int id = 0;
    QVariantMap properties;
};
struct DBusMenuRemovedProperties { // (ias)
    int id = 0;
    QStringList names;
};
struct DBusMenuEvent { // (isvu)
    int id = 0;
    QString eventId;
    QDBusVariant data;
    uint timestamp = 0;
};

QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuLayout& layout);
const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenuLayout& layout);
QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuProperties& item);
const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenuProperties& item);
QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuRemovedProperties& item);
const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenuRemovedProperties& item);
QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuEvent& event);
const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenuEvent& event);

// The tray menu as the desktop's tray reads it over D-Bus when it draws the menu itself
// (StatusNotifierItem trays: KDE, Xfce, waybar, GNOME's AppIndicator extension). Every
// entry is there from the start, so a tray that reads the layout without first asking the
// program to bring the menu up to date gets all of them; keys are the entries' shortcut
// property in the names the desktops' menu libraries read, not part of the label. An
// entry's id stays the same across changes (an item's follows its action), so a click on
// an entry read before a change still reaches that entry. Main thread only.
class TrayMenuExport : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.canonical.dbusmenu")
    Q_PROPERTY(uint Version READ version)
    Q_PROPERTY(QString TextDirection READ textDirection)
    Q_PROPERTY(QString Status READ status)
    Q_PROPERTY(QStringList IconThemePath READ iconThemePath)
public:
    static inline const QString path = QStringLiteral("/MenuBar");

    explicit TrayMenuExport(QObject* parent = nullptr);

    // The tray is about to show the menu: true when that brought new rows.
    std::function<bool()> onAboutToShow;
    // An item was clicked in the tray's menu.
    std::function<void(StatusMenuAction action)> onChosen;

    // The menu's rows from now on. The tray is told what changed: the changed properties
    // while the same entries stay in the same order, else the whole layout.
    void setRows(const QList<StatusMenuRow>& rows);
    const QList<StatusMenuRow>& rows() const { return rows_; }
    uint revision() const { return revision_; }

    // An entry's id: an item with an action is known by the action, any other row by its
    // place. The root is 0.
    static int idOf(const StatusMenuRow& row, int position);
    // The properties the D-Bus menu gives the row.
    static QVariantMap propertiesOf(const StatusMenuRow& row);

    // Takes the menu's place at `path` on the connection, replacing what is registered
    // there. False when the object could not be registered.
    bool serveOn(QDBusConnection connection);

    uint version() const { return 3; }
    QString textDirection() const { return QStringLiteral("ltr"); }
    QString status() const { return QStringLiteral("normal"); }
    QStringList iconThemePath() const { return {}; }

    // The D-Bus types of the interface; done once by the constructor.
    static void registerTypes();

public slots:
    uint GetLayout(int parentId, int recursionDepth, const QStringList& propertyNames,
                   razu::DBusMenuLayout& layout);
    QList<razu::DBusMenuProperties> GetGroupProperties(const QList<int>& ids,
                                                       const QStringList& propertyNames);
    QDBusVariant GetProperty(int id, const QString& name);
    void Event(int id, const QString& eventId, const QDBusVariant& data, uint timestamp);
    QList<int> EventGroup(const QList<razu::DBusMenuEvent>& events);
    bool AboutToShow(int id);
    QList<int> AboutToShowGroup(const QList<int>& ids, QList<int>& idErrors);

signals:
    void ItemsPropertiesUpdated(const QList<razu::DBusMenuProperties>& updatedProps,
                                const QList<razu::DBusMenuRemovedProperties>& removedProps);
    void LayoutUpdated(uint revision, int parent);
    void ItemActivationRequested(int id, uint timestamp);

private:
    // The row under the id; -1 when none.
    int indexOf(int id) const;
    QVariantMap rootProperties() const;
    // Handles a click; false for an unknown id.
    bool activate(int id, const QString& eventId);

    QList<StatusMenuRow> rows_;
    uint revision_ = 1;
};

} // namespace razu

Q_DECLARE_METATYPE(razu::DBusMenuLayout)
Q_DECLARE_METATYPE(razu::DBusMenuProperties)
Q_DECLARE_METATYPE(razu::DBusMenuRemovedProperties)
Q_DECLARE_METATYPE(razu::DBusMenuEvent)
