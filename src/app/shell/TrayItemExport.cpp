#include "app/shell/TrayItemExport.h"

#include "app/shell/TrayMenuExport.h"
#include "core/base/MainQueue.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusMetaType>
#include <QImage>
#include <QPointer>
#include <QtEndian>

namespace razu {

QDBusArgument& operator<<(QDBusArgument& argument, const TrayPixmap& pixmap) {
    argument.beginStructure();
    argument << pixmap.width << pixmap.height << pixmap.argb;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, TrayPixmap& pixmap) {
    argument.beginStructure();
    argument >> pixmap.width >> pixmap.height >> pixmap.argb;
    argument.endStructure();
    return argument;
}

QDBusArgument& operator<<(QDBusArgument& argument, const TrayToolTip& tip) {
    argument.beginStructure();
    argument << tip.iconName << tip.pixmaps << tip.title << tip.description;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, TrayToolTip& tip) {
    argument.beginStructure();
    argument >> tip.iconName >> tip.pixmaps >> tip.title >> tip.description;
    argument.endStructure();
    return argument;
}

void TrayItemExport::registerTypes() {
    static const bool done = [] {
        qDBusRegisterMetaType<TrayPixmap>();
        qDBusRegisterMetaType<QList<TrayPixmap>>();
        qDBusRegisterMetaType<TrayToolTip>();
        return true;
    }();
    (void)done;
}

TrayItemExport::TrayItemExport(QObject* parent)
    : QObject(parent) {
    RAZU_ASSERT_MAIN_THREAD();
    registerTypes();
}

QString TrayItemExport::id() const {
    return QCoreApplication::applicationName();
}

QDBusObjectPath TrayItemExport::menu() const {
    return QDBusObjectPath(TrayMenuExport::path);
}

TrayToolTip TrayItemExport::toolTip() const {
    TrayToolTip tip;
    tip.title = toolTip_;
    return tip;
}

TrayPixmaps TrayItemExport::pixmapsOf(const QIcon& icon) {
    TrayPixmaps out;
    for (const QSize& size : icon.availableSizes()) {
        const QImage image =
            icon.pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32).scaled(size);
        TrayPixmap pixmap;
        pixmap.width = image.width();
        pixmap.height = image.height();
        pixmap.argb.resize(qsizetype(image.width()) * image.height() * 4);
        auto* to = reinterpret_cast<quint32*>(pixmap.argb.data());
        for (int y = 0; y < image.height(); ++y) {
            const auto* row = reinterpret_cast<const quint32*>(image.constScanLine(y));
            for (int x = 0; x < image.width(); ++x)
                *to++ = qToBigEndian<quint32>(row[x]);
        }
        out << pixmap;
    }
    return out;
}

void TrayItemExport::setIcon(const QIcon& icon) {
    pixmaps_ = pixmapsOf(icon);
    emit NewIcon();
}

void TrayItemExport::setToolTip(const QString& text) {
    if (toolTip_ == text) return;
    toolTip_ = text;
    emit NewToolTip();
}

bool TrayItemExport::serveOn(QDBusConnection connection) {
    if (!connection.isConnected()) return false;
    if (connection.objectRegisteredAt(path) == this) return true;
    connection.unregisterObject(path);
    return connection.registerObject(path, this,
                                     QDBusConnection::ExportAllSlots |
                                         QDBusConnection::ExportAllSignals |
                                         QDBusConnection::ExportAllProperties);
}

// What a click does may take a while (or open a window); the tray's call is answered first.
void TrayItemExport::Activate(int x, int y) {
    QPointer<TrayItemExport> weak(this);
    onMain([weak, x, y] {
        if (weak && weak->onActivate) weak->onActivate(QPoint(x, y));
    });
}

void TrayItemExport::SecondaryActivate(int, int) {}

void TrayItemExport::ContextMenu(int x, int y) {
    QPointer<TrayItemExport> weak(this);
    onMain([weak, x, y] {
        if (weak && weak->onContextMenu) weak->onContextMenu(QPoint(x, y));
    });
}

void TrayItemExport::Scroll(int, const QString&) {}

} // namespace razu
