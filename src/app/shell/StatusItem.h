#pragma once

#include "core/shell/StatusItemText.h"
#include "core/shell/StatusMenu.h"
#include "core/voice/MeetingStrip.h"

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QKeySequence>
#include <QList>
#include <QObject>
#include <QPainterPath>
#include <QPalette>
#include <QPoint>
#include <QRect>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QMenu;
class QSystemTrayIcon;

namespace razu {

class TrayItemExport;
class TrayMenuExport;

// The application's icon in the desktop's tray: the sparkle with up to three dots and,
// while a meeting records, the recording mark drawn into the picture; a tooltip that says
// what waits and how long the meeting has run; a left click for the hub; and a right-click
// menu that is always filled from the current state: built when the icon is shown, again
// whenever the owner says the state changed, and when it is about to open. A tray that
// draws the menu itself (StatusNotifierItem trays) reads it over D-Bus (TrayMenuExport),
// filled from the start. Main thread only.
class StatusItem : public QObject {
    Q_OBJECT
public:
    // The icon sizes rendered: the tray picks the one that fits, HiDPI trays the large ones.
    static const QList<int> kIconSizes;

    explicit StatusItem(QObject* parent = nullptr);
    ~StatusItem() override;

    // A left click on the icon.
    std::function<void()> onLeftClick;
    // A menu item was chosen.
    std::function<void(StatusMenuAction action)> onAction;
    // Asked for the state to build the menu from, each time it is refreshed. Without it the
    // menu is built from an empty input.
    std::function<StatusMenuInput()> menuInput;

    // Fills the menu and puts the icon into the tray. Without a tray host one line is
    // logged and the icon shows up by itself once a host appears.
    void show();

    // Redraws the dots, the recording mark and the tooltip from the facts and the meeting
    // under way (absent when none). The picture is rebuilt only when it changed.
    void render(const StatusItemFacts& facts, const std::optional<MeetingStripState>& meeting);

    // Builds the menu's rows from the current menuInput and, when they changed, fills the
    // menu with them (in place where the same entries stay, so that an open menu does not
    // flicker) and tells a tray that reads it over D-Bus. True when they changed. Runs
    // when the menu is about to show; the owner calls it whenever what the menu shows may
    // have changed.
    bool refreshMenu();

    // The keys of a row with a key equivalent ("Ctrl+," for Settings…, "Ctrl+Q" for Quit),
    // shown in the menu and taken by it while it is open; empty for other rows.
    static QKeySequence shortcut(const StatusMenuRow& row);

    // Gives the menu the rows' entries; each item's action id travels in its data() as an
    // int and is handed to onChosen when the item is triggered. Entries are changed in place
    // while the rows keep the menu's kinds of entries in the same order.
    static void fillMenu(QMenu* menu, const QList<StatusMenuRow>& rows,
                         const std::function<void(StatusMenuAction)>& onChosen);

    // The icon's picture at size x size pixels, readable on light and dark trays alike:
    // the sparkle light with a dark outline, the dots (attention in the highlight colour
    // at the bottom right, the assistant at work in a faint highlight at the bottom left,
    // Rewind capturing in red at the top right) and, when recording is set, the recording
    // mark at the top left: a red dot, or light bars while paused (recording = the paused
    // flag). Every dot and mark has the dark outline too.
    static QImage iconImage(int size, const StatusDots& dots, std::optional<bool> recording,
                            const QPalette& palette);
    // iconImage() at every size of kIconSizes.
    static QIcon icon(const StatusDots& dots, std::optional<bool> recording,
                      const QPalette& palette);

    // The sparkle's outline on the square canvas the icon is drawn on, and how it is drawn:
    // the outline stroked at its width, then the shape filled over it. The icons installed
    // into the desktop's icon theme are made from these.
    static QPainterPath sparklePath();
    struct SparkleStyle {
        double canvas; // the side of the square canvas
        QColor fill;
        QColor outline;
        double outlineWidth;
    };
    static SparkleStyle sparkleStyle();

    // The program's picture for its windows: the icon theme's "brisquel-razu" where the
    // program is installed, else the sparkle drawn here.
    static constexpr const char* iconName = "brisquel-razu";
    static QIcon applicationIcon(const QPalette& palette);

    // The icon's place on the screen where the tray tells it; many trays do not.
    std::optional<QRect> iconGeometry() const;
    // Where the icon is as far as is known: its place, else the point the tray gave for the
    // last click on it (a StatusNotifierItem tray gives one), else nothing.
    std::optional<QRect> anchor() const;

    QSystemTrayIcon* trayIcon() const { return tray_.get(); }
    QMenu* menu() const { return menu_.get(); }
    TrayMenuExport* menuExport() const { return export_.get(); }
    TrayItemExport* itemExport() const { return item_.get(); }
    StatusDots dots() const { return dots_; }

private:
    void updateIcon();
    // Serves the icon and its menu over D-Bus in place of Qt's own description of them,
    // where the tray icon is a StatusNotifierItem.
    void serveOnTheBus();

    std::unique_ptr<QMenu> menu_;
    std::unique_ptr<TrayMenuExport> export_;
    std::unique_ptr<TrayItemExport> item_;
    std::optional<QPoint> clickedAt_;
    QList<StatusMenuRow> rows_;
    bool filled_ = false;
    std::unique_ptr<QSystemTrayIcon> tray_;
    StatusDots dots_;
    std::optional<bool> recording_;
    QColor drawnAccent_;
};

} // namespace razu
