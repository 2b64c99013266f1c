#pragma once

#include <QByteArray>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QIcon>
#include <QList>
#include <QObject>
#include <QPoint>
#include <QString>

#include <functional>

namespace razu {

// The StatusNotifierItem's picture types: (iiay), and its tooltip (sa(iiay)ss).
struct TrayPixmap {
    int width = 0;
    int height = 0;
    QByteArray argb; // ARGB32 in network byte order, row by row
};
using TrayPixmaps = QList<TrayPixmap>;
struct TrayToolTip {
    QString iconName;
    TrayPixmaps pixmaps;
    QString title;
    QString description;
};

QDBusArgument& operator<<(QDBusArgument& argument, const TrayPixmap& pixmap);
const QDBusArgument& operator>>(const QDBusArgument& argument, TrayPixmap& pixmap);
QDBusArgument& operator<<(QDBusArgument& argument, const TrayToolTip& tip);
const QDBusArgument& operator>>(const QDBusArgument& argument, TrayToolTip& tip);

// The tray icon as a StatusNotifierItem tray reads it over D-Bus (org.kde.StatusNotifierItem):
// the picture, the tooltip and the menu's object, and the clicks with the place the tray
// gives for them (Activate(x, y) is the click on the icon, at the icon), which Qt's own
// description of the icon drops. Main thread only.
class TrayItemExport : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierItem")
    Q_PROPERTY(QString Category READ category)
    Q_PROPERTY(QString Id READ id)
    Q_PROPERTY(QString Title READ title)
    Q_PROPERTY(QString Status READ status)
    Q_PROPERTY(int WindowId READ windowId)
    Q_PROPERTY(QString IconThemePath READ iconThemePath)
    Q_PROPERTY(QDBusObjectPath Menu READ menu)
    Q_PROPERTY(bool ItemIsMenu READ itemIsMenu)
    Q_PROPERTY(QString IconName READ iconName)
    Q_PROPERTY(QList<razu::TrayPixmap> IconPixmap READ iconPixmap)
    Q_PROPERTY(QString OverlayIconName READ emptyName)
    Q_PROPERTY(QList<razu::TrayPixmap> OverlayIconPixmap READ noPixmaps)
    Q_PROPERTY(QString AttentionIconName READ emptyName)
    Q_PROPERTY(QList<razu::TrayPixmap> AttentionIconPixmap READ noPixmaps)
    Q_PROPERTY(QString AttentionMovieName READ emptyName)
    Q_PROPERTY(razu::TrayToolTip ToolTip READ toolTip)
public:
    static inline const QString path = QStringLiteral("/StatusNotifierItem");

    explicit TrayItemExport(QObject* parent = nullptr);

    // A click on the icon; the point is where the tray says it was, in the desktop's
    // pixels, (0, 0) when it gives none.
    std::function<void(const QPoint& at)> onActivate;
    // The tray asks for the menu to be shown by the program (trays that do not draw it).
    std::function<void(const QPoint& at)> onContextMenu;

    // The picture and the tooltip; the tray is told of each change.
    void setIcon(const QIcon& icon);
    void setToolTip(const QString& text);

    // Takes the icon's place at `path` on the connection, replacing what is registered
    // there. False when the object could not be registered.
    bool serveOn(QDBusConnection connection);

    QString category() const { return QStringLiteral("ApplicationStatus"); }
    QString id() const;
    QString title() const { return QStringLiteral("Brisquel Vuze"); }
    QString status() const { return QStringLiteral("Active"); }
    int windowId() const { return 0; }
    QString iconThemePath() const { return {}; }
    QDBusObjectPath menu() const;
    bool itemIsMenu() const { return false; }
    QString iconName() const { return {}; }
    TrayPixmaps iconPixmap() const { return pixmaps_; }
    QString emptyName() const { return {}; }
    TrayPixmaps noPixmaps() const { return {}; }
    TrayToolTip toolTip() const;

    // The icon's pictures as the protocol carries them: each size the icon has.
    static TrayPixmaps pixmapsOf(const QIcon& icon);

    static void registerTypes();

public slots:
    void Activate(int x, int y);
    void SecondaryActivate(int x, int y);
    void ContextMenu(int x, int y);
    void Scroll(int delta, const QString& orientation);

signals:
    void NewTitle();
    void NewIcon();
    void NewAttentionIcon();
    void NewOverlayIcon();
    void NewMenu();
    void NewToolTip();
    void NewStatus(const QString& status);

private:
    TrayPixmaps pixmaps_;
    QString toolTip_;
};

} // namespace razu

Q_DECLARE_METATYPE(razu::TrayPixmap)
Q_DECLARE_METATYPE(razu::TrayToolTip)
