#include "app/shell/TrayMenuExport.h"

#include "core/base/MainQueue.h"

#include <QBuffer>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QImage>
#include <QPainter>
#include <QPointer>

#include <utility>

namespace razu {

QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuLayout& layout) {
    argument.beginStructure();
    argument << layout.id << layout.properties;
    argument.beginArray(qMetaTypeId<QDBusVariant>());
    for (const DBusMenuLayout& child : layout.children)
        argument << QDBusVariant(QVariant::fromValue(child));
    argument.endArray();
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenuLayout& layout) {
    argument.beginStructure();
    argument >> layout.id >> layout.properties;
    layout.children.clear();
    argument.beginArray();
    while (!argument.atEnd()) {
        QDBusVariant child;
        argument >> child;
        layout.children << qdbus_cast<DBusMenuLayout>(child.variant());
    }
    argument.endArray();
    argument.endStructure();
    return argument;
}

QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuProperties& item) {
    argument.beginStructure();
    argument << item.id << item.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenuProperties& item) {
    argument.beginStructure();
    argument >> item.id >> item.properties;
    argument.endStructure();
    return argument;
}

QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuRemovedProperties& item) {
    argument.beginStructure();
    argument << item.id << item.names;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenuRemovedProperties& item) {
    argument.beginStructure();
    argument >> item.id >> item.names;
    argument.endStructure();
    return argument;
}

QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuEvent& event) {
    argument.beginStructure();
    argument << event.id << event.eventId << event.data << event.timestamp;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenuEvent& event) {
    argument.beginStructure();
    argument >> event.id >> event.eventId >> event.data >> event.timestamp;
    argument.endStructure();
    return argument;
}

namespace {

// Rows without an action are numbered from here by their place, above every action's id.
constexpr int kPlaceIds = 1000;

// The red of the capturing header's glyph, which a label cannot carry: a dot in its place.
QByteArray redDot() {
    static const QByteArray png = [] {
        QImage image(16, 16, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(255, 59, 48));
        painter.drawEllipse(QRectF(4.8, 4.8, 6.4, 6.4));
        painter.end();
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return bytes;
    }();
    return png;
}

QVariantMap filtered(const QVariantMap& properties, const QStringList& names) {
    if (names.isEmpty()) return properties;
    QVariantMap out;
    for (const QString& name : names)
        if (properties.contains(name)) out.insert(name, properties.value(name));
    return out;
}

} // namespace

void TrayMenuExport::registerTypes() {
    static const bool done = [] {
        qDBusRegisterMetaType<DBusMenuLayout>();
        qDBusRegisterMetaType<DBusMenuProperties>();
        qDBusRegisterMetaType<QList<DBusMenuProperties>>();
        qDBusRegisterMetaType<DBusMenuRemovedProperties>();
        qDBusRegisterMetaType<QList<DBusMenuRemovedProperties>>();
        qDBusRegisterMetaType<DBusMenuEvent>();
        qDBusRegisterMetaType<QList<DBusMenuEvent>>();
        qDBusRegisterMetaType<QList<QStringList>>();
        return true;
    }();
    (void)done;
}

TrayMenuExport::TrayMenuExport(QObject* parent)
    : QObject(parent) {
    RAZU_ASSERT_MAIN_THREAD();
    registerTypes();
}

int TrayMenuExport::idOf(const StatusMenuRow& row, int position) {
    if (row.kind == StatusMenuRow::Kind::item && row.action != StatusMenuAction::none)
        return 1 + static_cast<int>(row.action);
    return kPlaceIds + position;
}

QVariantMap TrayMenuExport::propertiesOf(const StatusMenuRow& row) {
    QVariantMap properties;
    if (row.kind == StatusMenuRow::Kind::separator) {
        properties.insert(QStringLiteral("type"), QStringLiteral("separator"));
        return properties;
    }
    properties.insert(QStringLiteral("label"), StatusMenu::exportedLabel(row));
    properties.insert(QStringLiteral("enabled"), row.enabled &&
                                                     row.kind == StatusMenuRow::Kind::item &&
                                                     row.action != StatusMenuAction::none);
    const QStringList keys = StatusMenu::exportedShortcut(row);
    if (!keys.isEmpty())
        properties.insert(QStringLiteral("shortcut"),
                          QVariant::fromValue(QList<QStringList>{keys}));
    if (StatusMenu::exportedRedDot(row)) properties.insert(QStringLiteral("icon-data"), redDot());
    return properties;
}

QVariantMap TrayMenuExport::rootProperties() const {
    return {{QStringLiteral("children-display"), QStringLiteral("submenu")}};
}

void TrayMenuExport::setRows(const QList<StatusMenuRow>& rows) {
    RAZU_ASSERT_MAIN_THREAD();
    if (rows == rows_) return;
    bool sameEntries = rows.size() == rows_.size();
    for (int i = 0; sameEntries && i < rows.size(); ++i)
        sameEntries = idOf(rows[i], i) == idOf(rows_[i], i) && rows[i].kind == rows_[i].kind;
    const QList<StatusMenuRow> before = std::exchange(rows_, rows);
    if (!sameEntries) {
        emit LayoutUpdated(++revision_, 0);
        return;
    }
    QList<DBusMenuProperties> updated;
    QList<DBusMenuRemovedProperties> removed;
    for (int i = 0; i < rows.size(); ++i) {
        if (rows[i] == before[i]) continue;
        const QVariantMap now = propertiesOf(rows[i]);
        const QVariantMap was = propertiesOf(before[i]);
        if (now == was) continue;
        const int id = idOf(rows[i], i);
        updated << DBusMenuProperties{id, now};
        QStringList gone;
        for (auto it = was.cbegin(); it != was.cend(); ++it)
            if (!now.contains(it.key())) gone << it.key();
        if (!gone.isEmpty()) removed << DBusMenuRemovedProperties{id, gone};
    }
    if (!updated.isEmpty() || !removed.isEmpty()) emit ItemsPropertiesUpdated(updated, removed);
}

bool TrayMenuExport::serveOn(QDBusConnection connection) {
    if (!connection.isConnected()) return false;
    if (connection.objectRegisteredAt(path) == this) return true;
    connection.unregisterObject(path);
    return connection.registerObject(path, this,
                                     QDBusConnection::ExportAllSlots |
                                         QDBusConnection::ExportAllSignals |
                                         QDBusConnection::ExportAllProperties);
}

int TrayMenuExport::indexOf(int id) const {
    for (int i = 0; i < rows_.size(); ++i)
        if (idOf(rows_[i], i) == id) return i;
    return -1;
}

uint TrayMenuExport::GetLayout(int parentId, int recursionDepth, const QStringList& propertyNames,
                               DBusMenuLayout& layout) {
    layout = {};
    if (parentId != 0) {
        const int index = indexOf(parentId);
        if (index < 0) {
            sendErrorReply(QDBusError::InvalidArgs, QStringLiteral("no such menu entry"));
            return revision_;
        }
        // A row has nothing under it.
        layout.id = parentId;
        layout.properties = filtered(propertiesOf(rows_[index]), propertyNames);
        return revision_;
    }
    layout.id = 0;
    layout.properties = filtered(rootProperties(), propertyNames);
    if (recursionDepth == 0) return revision_;
    for (int i = 0; i < rows_.size(); ++i)
        layout.children << DBusMenuLayout{
            idOf(rows_[i], i), filtered(propertiesOf(rows_[i]), propertyNames), {}};
    return revision_;
}

QList<DBusMenuProperties> TrayMenuExport::GetGroupProperties(const QList<int>& ids,
                                                             const QStringList& propertyNames) {
    QList<DBusMenuProperties> out;
    if (ids.isEmpty()) {
        for (int i = 0; i < rows_.size(); ++i)
            out << DBusMenuProperties{idOf(rows_[i], i),
                                      filtered(propertiesOf(rows_[i]), propertyNames)};
        return out;
    }
    for (const int id : ids) {
        if (id == 0) {
            out << DBusMenuProperties{0, filtered(rootProperties(), propertyNames)};
            continue;
        }
        const int index = indexOf(id);
        if (index >= 0)
            out << DBusMenuProperties{id, filtered(propertiesOf(rows_[index]), propertyNames)};
    }
    return out;
}

QDBusVariant TrayMenuExport::GetProperty(int id, const QString& name) {
    const int index = id == 0 ? -1 : indexOf(id);
    const QVariantMap properties = id == 0      ? rootProperties()
                                   : index >= 0 ? propertiesOf(rows_[index])
                                                : QVariantMap();
    if (!properties.contains(name)) {
        sendErrorReply(QDBusError::InvalidArgs, QStringLiteral("no such property"));
        return QDBusVariant(QVariant(QString()));
    }
    return QDBusVariant(properties.value(name));
}

bool TrayMenuExport::activate(int id, const QString& eventId) {
    const int index = id == 0 ? -1 : indexOf(id);
    if (id != 0 && index < 0) return false;
    if (eventId != QLatin1String("clicked") || index < 0) return true;
    const StatusMenuRow& row = rows_[index];
    if (row.kind != StatusMenuRow::Kind::item || !row.enabled ||
        row.action == StatusMenuAction::none)
        return true;
    // After the call has been answered: what the item does may take a while.
    const StatusMenuAction action = row.action;
    QPointer<TrayMenuExport> weak(this);
    onMain([weak, action] {
        if (weak && weak->onChosen) weak->onChosen(action);
    });
    return true;
}

void TrayMenuExport::Event(int id, const QString& eventId, const QDBusVariant&, uint) {
    if (!activate(id, eventId))
        sendErrorReply(QDBusError::InvalidArgs, QStringLiteral("no such menu entry"));
}

QList<int> TrayMenuExport::EventGroup(const QList<DBusMenuEvent>& events) {
    QList<int> errors;
    for (const DBusMenuEvent& event : events)
        if (!activate(event.id, event.eventId)) errors << event.id;
    return errors;
}

bool TrayMenuExport::AboutToShow(int id) {
    if (id != 0) return false;
    return onAboutToShow && onAboutToShow();
}

QList<int> TrayMenuExport::AboutToShowGroup(const QList<int>& ids, QList<int>& idErrors) {
    idErrors.clear();
    QList<int> updates;
    for (const int id : ids) {
        if (id != 0 && indexOf(id) < 0) {
            idErrors << id;
            continue;
        }
        if (AboutToShow(id)) updates << id;
    }
    return updates;
}

} // namespace razu
