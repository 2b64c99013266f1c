#pragma once

#include "core/day/HubModel.h"

#include <QRect>
#include <QWidget>

#include <functional>

class QLabel;

namespace razu {

class HubStore;

namespace hubparts {

class AuthThumb;
class TextBlock;

// One row of a section: the time column on the timeline, the text, the hint, the trail
// and the face, the keyboard's selection drawn behind them. A click runs the row's own
// action or activates the row through the store.
class HubRowView : public QWidget {
public:
    // The widest a hint or a trail takes when the row's text needs the room.
    static constexpr int kSideTextWidth = 150;
    // The least the row's text keeps when a long hint takes the rest (or its whole width,
    // when that is less).
    static constexpr int kTextKeeps = 60;
    static constexpr int kTimeWidth = 36;
    static constexpr int kFaceSide = 28;
    static constexpr int kSpacing = 8;
    // The flexible space after the text is at least this wide.
    static constexpr int kTextGap = 12;
    // The selection's background reaches this far beyond the content sideways, and kInsetY
    // up and down.
    static constexpr int kInsetX = 6;
    static constexpr int kInsetY = 3;

    HubRowView(HubStore& store, std::function<void(const HubAction&)> onAction, QWidget* parent);

    void set(const HubRow& row, bool timeline, bool selected);

    const HubRow& row() const { return row_; }
    bool selected() const { return selected_; }
    bool hovering() const { return hovering_; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return place(width).height; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent*) override;

private:
    // Where the parts go in a row of the given width: the time column first, then the text,
    // a flexible space of at least kTextGap, the hint, the trail and the face; each part
    // centred on the row's height, which is the tallest part's.
    struct Placement {
        QRect time, text, hint, trail, face;
        int height = 0;
    };

    Placement place(int width) const;
    void arrange();
    // Hovering only shows on rows that do something.
    void paintTexts();

    HubStore& store_;
    std::function<void(const HubAction&)> onAction_;
    QLabel* time_;
    TextBlock* text_;
    TextBlock* hint_;
    QLabel* trail_;
    AuthThumb* face_ = nullptr;
    HubRow row_;
    bool set_ = false;
    bool timeline_ = false;
    bool selected_ = false;
    bool interactive_ = false;
    bool hovering_ = false;
};

} // namespace hubparts
} // namespace razu
