#include "app/hub/HubRowView.h"

#include "app/base/DisplaySymbols.h"
#include "app/hub/AuthThumb.h"
#include "app/hub/HubStore.h"
#include "app/hub/HubStyle.h"
#include "app/hub/HubWidgets.h"
#include "app/hub/TextBlock.h"
#include "core/hub/HubViewRules.h"

#include <QEnterEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace razu::hubparts {

using HubStyle::Tone;

HubRowView::HubRowView(HubStore& store, std::function<void(const HubAction&)> onAction,
                       QWidget* parent)
    : QWidget(parent)
    , store_(store)
    , onAction_(std::move(onAction)) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    const QFont side = HubStyle::font(this, 10.5, QFont::Normal, true);
    time_ = HubStyle::label(QString(), this);
    time_->setFont(side);
    time_->hide();
    text_ = new TextBlock(2, this);
    text_->setObjectName(QStringLiteral("rowText"));
    text_->setFont(HubStyle::font(this, 12.5));
    hint_ = new TextBlock(2, this);
    hint_->setObjectName(QStringLiteral("rowHint"));
    hint_->setFont(side);
    hint_->hide();
    trail_ = HubStyle::label(QString(), this);
    trail_->setFont(side);
    trail_->hide();
}

void HubRowView::set(const HubRow& row, bool timeline, bool selected) {
    if (set_ && row == row_ && timeline == timeline_ && selected == selected_) return;
    const bool first = !set_;
    set_ = true;
    if (first || row.id != row_.id) setObjectName(QStringLiteral("row-") + row.id);
    timeline_ = timeline;
    if (first || selected != selected_) {
        selected_ = selected;
        setProperty("selected", selected);
        update();
    }
    row_ = row;

    text_->setFullText(row.text);
    const bool timeColumn = timeline && row.hint;
    setTextIfChanged(time_, timeColumn ? *row.hint : QString());
    time_->setVisible(timeColumn);
    // A hint takes the room the text leaves and wraps into it; what still does not fit
    // ends in "…" and shows whole in the hint's tooltip.
    const bool hintRight = !timeline && row.hint;
    hint_->setFullText(hintRight ? *row.hint : QString());
    hint_->setVisible(hintRight);
    // A trail stays on one line.
    const QString trail = DisplaySymbols::shown(row.trail.value_or(QString()), trail_->font());
    setTextIfChanged(
        trail_, QFontMetrics(trail_->font()).elidedText(trail, Qt::ElideRight, kSideTextWidth));
    trail_->setToolTip(trail_->text() != trail ? trail : QString());
    trail_->setVisible(row.trail.has_value());

    if (!row.face) {
        delete face_;
        face_ = nullptr;
    } else if (!face_ || face_->url() != *row.face) {
        delete face_;
        face_ = new AuthThumb(*row.face, store_, this);
        // Shown with the row; a row already on screen shows it now.
        if (isVisible()) face_->show();
    }

    const bool interactive = HubViewRules::isInteractive(row);
    if (interactive != interactive_) {
        interactive_ = interactive;
        if (interactive)
            setCursor(Qt::PointingHandCursor);
        else
            unsetCursor();
    }
    paintTexts();
    updateGeometry();
    arrange();
}

QSize HubRowView::sizeHint() const {
    // As wide as the column makes it; the height is the one for the column's width.
    const int width = parentWidget() && parentWidget()->width() > 0 ? parentWidget()->width()
                                                                    : HubStyle::panelWidth;
    return {width, heightForWidth(width)};
}

QSize HubRowView::minimumSizeHint() const {
    return {0, heightForWidth(HubStyle::panelWidth)};
}

void HubRowView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    arrange();
}

void HubRowView::enterEvent(QEnterEvent*) {
    hovering_ = true;
    paintTexts();
}

void HubRowView::leaveEvent(QEvent*) {
    hovering_ = false;
    paintTexts();
}

void HubRowView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) return;
    // The click may rebuild the sections and drop this row; work on copies.
    const HubRow row = row_;
    switch (HubViewRules::rowClick(row)) {
    case HubViewRules::RowClick::action:
        if (onAction_) {
            const auto onAction = onAction_;
            onAction(*row.action);
        }
        break;
    case HubViewRules::RowClick::activate:
        store_.activate(row);
        break;
    case HubViewRules::RowClick::none:
        break;
    }
}

void HubRowView::paintEvent(QPaintEvent*) {
    if (!selected_) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(HubStyle::rounded(QRectF(rect()), 6), HubStyle::wash(this, 0.07));
}

HubRowView::Placement HubRowView::place(int width) const {
    Placement p;
    int left = kInsetX;
    int right = width - kInsetX;
    const bool time = !time_->isHidden();
    const bool hint = !hint_->isHidden();
    const bool trail = !trail_->isHidden();
    if (time) {
        p.time = QRect(left, 0, kTimeWidth, time_->sizeHint().height());
        left += kTimeWidth + kSpacing;
    }
    if (face_) {
        p.face = QRect(right - kFaceSide, 0, kFaceSide, kFaceSide);
        right -= kFaceSide + kSpacing;
    }
    if (trail) {
        const int w = trail_->sizeHint().width();
        p.trail = QRect(right - w, 0, w, trail_->sizeHint().height());
        right -= w + kSpacing;
    }
    // `right` is where the hint would end. The text keeps a gap of kTextGap to the first
    // part after it, which stands in for that part's kSpacing.
    int textWidth = right - left;
    if (hint) {
        // What the text and the hint share.
        const int shared = std::max(0, right - left - kTextGap);
        const int natural = hint_->naturalWidth();
        const int textNatural = text_->naturalWidth();
        // A short text (a command's name) keeps its one line; a long one at least half.
        const int textKeeps = std::min(textNatural, std::max(kTextKeeps, shared / 2));
        int hintWidth = natural;
        if (natural + textNatural > shared) {
            hintWidth = std::max(std::min(natural, kSideTextWidth), shared - textNatural);
            hintWidth = std::min(hintWidth, std::max(0, shared - textKeeps));
        }
        hintWidth = std::max(0, std::min(hintWidth, natural));
        p.hint = QRect(right - hintWidth, 0, hintWidth, hint_->heightFor(std::max(1, hintWidth)));
        textWidth = shared - hintWidth;
    } else if (trail || face_) {
        textWidth = right + kSpacing - kTextGap - left;
    }
    p.text = QRect(left, 0, std::max(0, textWidth), text_->heightFor(std::max(1, textWidth)));

    int content = p.text.height();
    for (const QRect* r : {&p.time, &p.hint, &p.trail, &p.face})
        if (!r->isNull()) content = std::max(content, r->height());
    p.height = content + 2 * kInsetY;
    for (QRect* r : {&p.time, &p.text, &p.hint, &p.trail, &p.face})
        if (!r->isNull()) r->moveTop(kInsetY + (content - r->height()) / 2);
    return p;
}

void HubRowView::arrange() {
    const Placement p = place(width());
    if (!time_->isHidden()) time_->setGeometry(p.time);
    text_->setGeometry(p.text);
    if (!hint_->isHidden()) hint_->setGeometry(p.hint);
    if (!trail_->isHidden()) trail_->setGeometry(p.trail);
    if (face_) face_->setGeometry(p.face);
}

void HubRowView::paintTexts() {
    const double rowOpacity = !interactive_ || hovering_ ? 1.0 : 0.92;
    HubStyle::paint(text_,
                    HubStyle::tone(this, row_.dim ? Tone::secondary : Tone::primary, rowOpacity));
    const QColor tertiary = HubStyle::tone(this, Tone::tertiary, rowOpacity);
    HubStyle::paint(time_, tertiary);
    HubStyle::paint(hint_, tertiary);
    HubStyle::paint(trail_, HubStyle::tone(this, Tone::tertiary,
                                           rowOpacity * (interactive_ && hovering_ ? 1 : 0.7)));
}

} // namespace razu::hubparts
