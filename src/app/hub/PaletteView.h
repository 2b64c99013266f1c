#pragma once

#include <QObject>
#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <functional>

class QKeyEvent;
class QLabel;
class QLineEdit;

namespace razu {

class HubStore;

// Hands Tab, Down and Up to the palette that claimed it last, before the focused control
// sees them. One filter on the application, installed with the first claim and kept for
// the life of the process. Only key presses that go to a widget of the claiming window are
// offered: keys typed into the program's other windows (the settings, the voice panel) are
// never taken. Main thread only.
class PaletteKeyRouter : public QObject {
    Q_OBJECT
public:
    // Answers true when it consumed the key.
    using Handler = std::function<bool(QKeyEvent*)>;

    static PaletteKeyRouter& shared();

    // The window's keys go to this handler from now on; an earlier owner loses them
    // without being told.
    void claim(const QUuid& token, QWidget* window, Handler handler);
    // Only the current owner's resign ends the claim.
    void resign(const QUuid& token);

    const QUuid& owner() const { return owner_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    PaletteKeyRouter() = default;

    bool installed_ = false;
    QUuid owner_;
    QPointer<QWidget> window_;
    Handler handler_;
};

// The one-line input at the top of the hub: a glyph for what the line will do, the field
// bound to the store's palette text, a cue for what Return, Tab or the arrows do now, and
// the store's hint under it. Its Tab, Down and Up go to the store through the key router.
// The field carries the object name "palette", the hint "paletteHint", the glyph
// "paletteGlyph" and the cue "paletteCue".
class PaletteField : public QWidget {
    Q_OBJECT
public:
    explicit PaletteField(HubStore& store, QWidget* parent = nullptr);
    ~PaletteField() override;

    // Follows the store; the hub view calls it on each change.
    void sync();
    // A key handed over by the router: true when consumed.
    bool handle(QKeyEvent* event);

    QLineEdit* edit() const { return edit_; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    HubStore& store_;
    QUuid keyToken_ = QUuid::createUuid();
    QLabel* glyph_;
    QLineEdit* edit_;
    QLabel* cue_;
    QLabel* hint_;
};

} // namespace razu
