#include "app/shell/StatusItem.h"

#include "app/shell/TrayItemExport.h"
#include "app/shell/TrayMenuExport.h"
#include "core/base/Log.h"
#include "core/base/MainQueue.h"
#include "core/base/ReadableColor.h"
#include "core/shell/PanelPlacement.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QDBusConnection>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QSystemTrayIcon>

namespace razu {

namespace {

// The icon is drawn on a 22-unit canvas holding the 16-unit sparkle box in its middle, and
// scaled to the size asked for.
constexpr double kCanvas = 22;
constexpr double kBox = 16;
constexpr double kBoxMin = (kCanvas - kBox) / 2;
constexpr double kBoxMax = kBoxMin + kBox;
constexpr double kDot = 4;

const QColor kRed(255, 59, 48);
// The side of a tray icon's cell in a bar, in pixels.
constexpr int kClickCell = int(PanelPlacement::kTrayCell);
// The tray's colour is the desktop's and cannot be known: the sparkle is light with a dark
// outline, which reads on a light panel by its outline and on a dark one by its fill.
const QColor kGlyph(250, 250, 250);
const QColor kOutline(20, 20, 20, 235);
// Centred on the shape's edge, so half of it lies outside.
constexpr double kOutlineWidth = 2.6;
constexpr double kDotOutlineWidth = 1.2;

QPen outline(double width) {
    return QPen(kOutline, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

void drawSparkle(QPainter& painter) {
    const QPainterPath path = StatusItem::sparklePath();
    // The fill covers the inner half of the outline.
    painter.strokePath(path, outline(kOutlineWidth));
    painter.fillPath(path, kGlyph);
}

void drawDot(QPainter& painter, double x, double y, const QColor& color) {
    painter.setPen(outline(kDotOutlineWidth));
    painter.setBrush(color);
    painter.drawEllipse(QRectF(x, y, kDot, kDot));
}

void drawRecordingMark(QPainter& painter, bool paused) {
    painter.setPen(outline(kDotOutlineWidth));
    if (!paused) {
        painter.setBrush(kRed);
        painter.drawEllipse(QRectF(1, 1, 5.5, 5.5));
        return;
    }
    painter.setBrush(kGlyph);
    painter.drawRect(QRectF(0.8, 0.8, 2.6, 6.2));
    painter.drawRect(QRectF(4.6, 0.8, 2.6, 6.2));
}

// The header's glyph colour cannot be set on a menu entry's text; a small dot of that
// colour beside it carries it. Both icon modes get it, since the header is disabled.
QIcon headerIcon(RewindMenuHeader::Color color) {
    if (color != RewindMenuHeader::Color::red) return {};
    QIcon icon;
    for (const int size : {16, 32}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(kRed);
        painter.drawEllipse(QRectF(size * 0.3, size * 0.3, size * 0.4, size * 0.4));
        painter.end();
        icon.addPixmap(pixmap, QIcon::Normal);
        icon.addPixmap(pixmap, QIcon::Disabled);
    }
    return icon;
}

// A tray menu has no window of the program behind it, so the keys its items show would
// reach no shortcut: the open menu looks them up itself and chooses the item.
class MenuKeys : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* menu = qobject_cast<QMenu*>(watched);
        if (!menu || event->type() != QEvent::KeyPress) return false;
        const QKeySequence pressed(static_cast<QKeyEvent*>(event)->keyCombination());
        for (QAction* action : menu->actions()) {
            if (action->shortcut().isEmpty() || !action->isEnabled() ||
                action->shortcut().matches(pressed) != QKeySequence::ExactMatch)
                continue;
            // Closed first, as a click closes it, so that a window the item opens gets the
            // focus.
            menu->hide();
            action->trigger();
            return true;
        }
        return false;
    }
};

// A point the tray gives in the desktop's pixels, in Qt's coordinates, which differ where
// Qt scales the screen (QT_SCALE_FACTOR): a screen keeps its origin and scales its size.
QPoint fromDesktopPixels(const QPoint& point) {
    for (QScreen* screen : QGuiApplication::screens()) {
        const QRect logical = screen->geometry();
        const qreal ratio = screen->devicePixelRatio();
        const QRect native(logical.topLeft(), logical.size() * ratio);
        if (native.contains(point))
            return logical.topLeft() + ((point - logical.topLeft()) / ratio);
    }
    return point;
}

// The menu's rows that cannot be chosen (the Rewind header, the voice note's chord, the
// desktop's limits) are lines to read: dimmer than the others, but readable, whatever the
// palette (followed when it changes).
class ReadableRows : public QObject {
public:
    using QObject::QObject;

    static void apply(QMenu* menu) {
        QPalette palette = menu->palette();
        const QColor window = palette.color(QPalette::Active, QPalette::Window);
        for (const QPalette::ColorRole role :
             {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
            const QColor text = palette.color(QPalette::Active, role);
            palette.setColor(QPalette::Disabled, role, ReadableColor::atLeast(text, window, 0.45));
        }
        if (palette != menu->palette()) menu->setPalette(palette);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::ApplicationPaletteChange)
            if (auto* menu = qobject_cast<QMenu*>(watched)) {
                menu->setPalette(QPalette());
                apply(menu);
            }
        return false;
    }
};

} // namespace

QKeySequence StatusItem::shortcut(const StatusMenuRow& row) {
    if (row.keyEquivalent.isEmpty()) return {};
    return QKeySequence(QStringLiteral("Ctrl+") + row.keyEquivalent.toUpper());
}

const QList<int> StatusItem::kIconSizes = {16, 22, 24, 32, 44, 48};

StatusItem::StatusItem(QObject* parent)
    : QObject(parent)
    , menu_(std::make_unique<QMenu>())
    , export_(std::make_unique<TrayMenuExport>())
    , item_(std::make_unique<TrayItemExport>())
    , tray_(std::make_unique<QSystemTrayIcon>()) {
    RAZU_ASSERT_MAIN_THREAD();
    menu_->setObjectName(QStringLiteral("statusMenu"));
    menu_->installEventFilter(new MenuKeys(menu_.get()));
    menu_->installEventFilter(new ReadableRows(menu_.get()));
    ReadableRows::apply(menu_.get());
    tray_->setContextMenu(menu_.get());
    connect(menu_.get(), &QMenu::aboutToShow, this, &StatusItem::refreshMenu);
    export_->onAboutToShow = [this] { return refreshMenu(); };
    export_->onChosen = [this](StatusMenuAction action) {
        if (onAction) onAction(action);
    };
    item_->onActivate = [this](const QPoint& at) {
        // (0, 0) is what a tray sends that gives no place; a place in the screen's corner,
        // away from any bar, is the click's place inside the icon (waybar's).
        clickedAt_.reset();
        const QPoint place = fromDesktopPixels(at);
        QScreen* screen = QGuiApplication::primaryScreen();
        if (!at.isNull() && !(screen && PanelPlacement::iconRelativeClick(
                                            QPointF(place), QRectF(screen->virtualGeometry()),
                                            QRectF(screen->availableVirtualGeometry()))))
            clickedAt_ = place;
        if (onLeftClick) onLeftClick();
    };
    item_->onContextMenu = [this](const QPoint& at) {
        refreshMenu();
        menu_->popup(at.isNull() ? QCursor::pos() : fromDesktopPixels(at));
    };
    connect(tray_.get(), &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                if (reason == QSystemTrayIcon::Trigger && onLeftClick) onLeftClick();
            });
    updateIcon();
    tray_->setToolTip(QStringLiteral("Brisquel Vuze"));
    item_->setToolTip(tray_->toolTip());
}

StatusItem::~StatusItem() = default;

void StatusItem::show() {
    RAZU_ASSERT_MAIN_THREAD();
    refreshMenu();
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        logLine(QStringLiteral("no system tray; the hub opens with its hot key"));
    tray_->show();
    serveOnTheBus();
}

void StatusItem::serveOnTheBus() {
    // Where the tray icon is a StatusNotifierItem, Qt describes it and its menu over D-Bus
    // itself, on a connection of the icon's own named after the process and a count of its
    // tray icons. Both objects are replaced by ours: the menu keeps the keys apart from the
    // labels in names every tray reads, and the icon keeps the place of a click, which Qt
    // drops. The connection is recognised by the menu it serves (Qt's object is the QMenu's
    // platform menu, a QObject at the same address). An XEmbed tray has no such connection,
    // and a Qt that names it otherwise keeps its own description.
    const void* qtMenu = menu_->platformMenu();
    if (!qtMenu) return;
    for (int count = 1; count <= 64; ++count) {
        QDBusConnection connection(QStringLiteral("org.kde.StatusNotifierItem-%1-%2")
                                       .arg(QCoreApplication::applicationPid())
                                       .arg(count));
        if (!connection.isConnected()) continue;
        const void* served = connection.objectRegisteredAt(TrayMenuExport::path);
        if (served != qtMenu && served != export_.get()) continue;
        if (!export_->serveOn(connection) || !item_->serveOn(connection))
            logLine(QStringLiteral("the tray icon could not be served over D-Bus"));
        return;
    }
}

std::optional<QRect> StatusItem::anchor() const {
    if (const auto icon = iconGeometry()) return icon;
    // A click lands somewhere on the icon, whose cell in a bar is about this big; the panel
    // then drops clear of the bar where the work area does not leave it out (XWayland).
    if (clickedAt_)
        return QRect(*clickedAt_ - QPoint(kClickCell / 2, kClickCell / 2),
                     QSize(kClickCell, kClickCell));
    return std::nullopt;
}

std::optional<QRect> StatusItem::iconGeometry() const {
    const QRect icon = tray_->geometry();
    if (!icon.isValid() || icon.isEmpty()) return std::nullopt;
    return icon;
}

void StatusItem::render(const StatusItemFacts& facts,
                        const std::optional<MeetingStripState>& meeting) {
    RAZU_ASSERT_MAIN_THREAD();
    const StatusDots dots = StatusDots::of(facts);
    const std::optional<bool> recording =
        meeting ? std::optional<bool>(meeting->paused) : std::nullopt;
    // The attention dots take the palette's accent, so a new palette redraws too.
    const QPalette palette = QApplication::palette();
    const bool recolored = palette.color(QPalette::Highlight) != drawnAccent_;
    if (recolored || dots != dots_ || recording != recording_) {
        dots_ = dots;
        recording_ = recording;
        updateIcon();
    }
    const QString tooltip = StatusItemText::trayTooltip(facts, meeting);
    if (tray_->toolTip() != tooltip) tray_->setToolTip(tooltip);
    item_->setToolTip(tooltip);
}

bool StatusItem::refreshMenu() {
    RAZU_ASSERT_MAIN_THREAD();
    const StatusMenuInput input = menuInput ? menuInput() : StatusMenuInput{};
    QList<StatusMenuRow> rows = StatusMenu::rows(input);
    if (filled_ && rows == rows_) return false;
    filled_ = true;
    rows_ = std::move(rows);
    fillMenu(menu_.get(), rows_, [this](StatusMenuAction action) {
        if (onAction) onAction(action);
    });
    export_->setRows(rows_);
    return true;
}

void StatusItem::fillMenu(QMenu* menu, const QList<StatusMenuRow>& rows,
                          const std::function<void(StatusMenuAction)>& onChosen) {
    const auto separator = [](const StatusMenuRow& row) {
        return row.kind == StatusMenuRow::Kind::separator;
    };
    QList<QAction*> actions = menu->actions();
    bool inPlace = actions.size() == rows.size();
    for (int i = 0; inPlace && i < rows.size(); ++i)
        inPlace = actions[i]->isSeparator() == separator(rows[i]);
    if (!inPlace) {
        menu->clear();
        actions.clear();
        for (const StatusMenuRow& row : rows) {
            if (separator(row)) {
                actions << menu->addSeparator();
                continue;
            }
            QAction* action = menu->addAction(QString());
            // The action it stands for is read when it is chosen, since an entry changed in
            // place may stand for another one by then.
            QObject::connect(action, &QAction::triggered, menu, [onChosen, action] {
                const auto id = static_cast<StatusMenuAction>(action->data().toInt());
                if (id != StatusMenuAction::none && onChosen) onChosen(id);
            });
            actions << action;
        }
    }
    for (int i = 0; i < rows.size(); ++i) {
        const StatusMenuRow& row = rows[i];
        if (separator(row)) continue;
        QAction* action = actions[i];
        // The hint goes after a tab, which the menu draws in its shortcut column. A title
        // never holds "&", so nothing turns into a mnemonic by accident.
        QString text = row.title;
        if (row.hint && !row.hint->isEmpty()) text += QLatin1Char('\t') + *row.hint;
        action->setText(text);
        action->setData(static_cast<int>(row.action));
        action->setEnabled(row.enabled);
        action->setIcon(row.header ? headerIcon(row.header->color) : QIcon());
        action->setShortcut(shortcut(row));
    }
}

QPainterPath StatusItem::sparklePath() {
    const double cx = kCanvas / 2;
    const double cy = kCanvas / 2;
    const double r = kBox / 2 - 0.5;
    const double c = 1.9;
    QPainterPath path(QPointF(cx, cy - r));
    // Both control points of each curve sit close to the centre, which pinches the sides.
    path.cubicTo(QPointF(cx + c, cy - c), QPointF(cx + c, cy - c), QPointF(cx + r, cy));
    path.cubicTo(QPointF(cx + c, cy + c), QPointF(cx + c, cy + c), QPointF(cx, cy + r));
    path.cubicTo(QPointF(cx - c, cy + c), QPointF(cx - c, cy + c), QPointF(cx - r, cy));
    path.cubicTo(QPointF(cx - c, cy - c), QPointF(cx - c, cy - c), QPointF(cx, cy - r));
    path.closeSubpath();
    return path;
}

StatusItem::SparkleStyle StatusItem::sparkleStyle() {
    return {kCanvas, kGlyph, kOutline, kOutlineWidth};
}

QIcon StatusItem::applicationIcon(const QPalette& palette) {
    return QIcon::fromTheme(QLatin1String(iconName), icon(StatusDots{}, std::nullopt, palette));
}

QImage StatusItem::iconImage(int size, const StatusDots& dots, std::optional<bool> recording,
                             const QPalette& palette) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(size / kCanvas, size / kCanvas);

    drawSparkle(painter);
    QColor accent = palette.color(QPalette::Highlight);
    accent.setAlpha(255);
    if (dots.state == HubViewModel::StatusItemState::attention)
        drawDot(painter, kBoxMax - kDot + 1, kBoxMax - kDot + 1, accent);
    if (dots.taviWorking) {
        // The faint accent over the light glyph colour, so it is the same on every panel.
        QColor faint = accent;
        faint.setRedF(0.4f * accent.redF() + 0.6f * kGlyph.redF());
        faint.setGreenF(0.4f * accent.greenF() + 0.6f * kGlyph.greenF());
        faint.setBlueF(0.4f * accent.blueF() + 0.6f * kGlyph.blueF());
        drawDot(painter, kBoxMin - 1, kBoxMax - kDot + 1, faint);
    }
    if (dots.rewindCapturing) drawDot(painter, kBoxMax - kDot + 1, kBoxMin - 1, kRed);
    if (recording) drawRecordingMark(painter, *recording);
    painter.end();
    return image;
}

QIcon StatusItem::icon(const StatusDots& dots, std::optional<bool> recording,
                       const QPalette& palette) {
    QIcon icon;
    for (const int size : kIconSizes)
        icon.addPixmap(QPixmap::fromImage(iconImage(size, dots, recording, palette)));
    return icon;
}

void StatusItem::updateIcon() {
    const QPalette palette = QApplication::palette();
    drawnAccent_ = palette.color(QPalette::Highlight);
    const QIcon picture = icon(dots_, recording_, palette);
    tray_->setIcon(picture);
    item_->setIcon(picture);
}

} // namespace razu
