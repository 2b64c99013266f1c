#include "app/hub/HubHeader.h"

#include "app/hub/HubStore.h"
#include "app/hub/HubStyle.h"
#include "app/hub/HubWidgets.h"
#include "core/hub/HubViewRules.h"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

#include <algorithm>

namespace razu::hubparts {

using HubStyle::Tone;

namespace {

// Fade and change animations of the assistant's label.
constexpr int taviMs = 200;

} // namespace

// The header's link to the day's board.
class BoardLink : public QWidget {
public:
    BoardLink(std::function<void(const HubAction&)> onAction, QWidget* parent)
        : QWidget(parent)
        , onAction_(std::move(onAction)) {
        setObjectName(QStringLiteral("boardLink"));
        setCursor(Qt::PointingHandCursor);
        setToolTip(QStringLiteral("open today's board"));
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(5);
        title_ = new ElidedLabel(this);
        title_->setObjectName(QStringLiteral("boardTitle"));
        title_->setFont(HubStyle::font(this, 11.5));
        HubStyle::paint(title_, HubStyle::tone(this, Tone::secondary));
        arrow_ = HubStyle::label(QStringLiteral("\u2197"), this);
        arrow_->setFont(HubStyle::font(this, 10, QFont::Normal, true));
        row->addWidget(title_, 0, Qt::AlignVCenter);
        row->addWidget(arrow_, 0, Qt::AlignVCenter);
        row->addStretch(1);
        paintArrow();
    }

    void set(const HubViewRules::BoardLink& link) {
        title_->setFullText(link.title);
        url_ = link.url;
    }
    bool hovering() const { return hovering_; }

protected:
    void enterEvent(QEnterEvent*) override {
        hovering_ = true;
        paintArrow();
    }
    void leaveEvent(QEvent*) override {
        hovering_ = false;
        paintArrow();
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) &&
            onAction_)
            onAction_(HubAction::openBoard(url_));
    }

private:
    void paintArrow() {
        HubStyle::paint(arrow_, HubStyle::tone(this, Tone::secondary, hovering_ ? 0.9 : 0.4));
    }

    std::function<void(const HubAction&)> onAction_;
    ElidedLabel* title_;
    QLabel* arrow_;
    QString url_;
    bool hovering_ = false;
};

HubHeader::HubHeader(std::function<void(const HubAction&)> onAction, QWidget* parent)
    : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(18, 14, 18, 10);
    row->setSpacing(10);

    auto* stack = new QVBoxLayout;
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(3);
    date_ = HubStyle::label(QString(), this);
    date_->setObjectName(QStringLiteral("headerDate"));
    date_->setFont(HubStyle::font(this, 15, QFont::DemiBold));
    stack->addWidget(date_);
    link_ = new BoardLink(std::move(onAction), this);
    link_->hide();
    stack->addWidget(link_);
    row->addLayout(stack);
    row->addSpacing(8);
    row->addStretch(1);

    tavi_ = new QWidget(this);
    tavi_->setObjectName(QStringLiteral("taviLabel"));
    auto* taviRow = new QHBoxLayout(tavi_);
    const QFont taviFont = HubStyle::font(this, 9.5, QFont::Medium, true, 0.6);
    // The label sits on the date's first baseline.
    const int lift = QFontMetrics(date_->font()).ascent() - QFontMetrics(taviFont).ascent();
    taviRow->setContentsMargins(0, std::max(0, lift), 0, 0);
    taviRow->setSpacing(5);
    auto* dot = new Dot(4, tavi_);
    dot->setColor(HubStyle::accent(this));
    // The assistant's state stays readable; a long note gives way like the title.
    taviText_ = new ElidedLabel(tavi_, 120);
    taviText_->setObjectName(QStringLiteral("taviText"));
    taviText_->setFont(taviFont);
    HubStyle::paint(taviText_, HubStyle::tone(this, Tone::secondary));
    taviRow->addWidget(dot, 0, Qt::AlignVCenter);
    taviRow->addWidget(taviText_, 0, Qt::AlignVCenter);
    tavi_->hide();
    row->addWidget(tavi_, 0, Qt::AlignTop);
}

void HubHeader::sync(const HubStore& store) {
    setTextIfChanged(date_, store.headerDate());
    const auto link = HubViewRules::boardLink(store.today(), store.diary());
    if (link) link_->set(*link);
    link_->setVisible(link.has_value());
    const auto tavi = HubViewRules::taviLabel(store.today(), store.diary(), store.taviNote());
    if (tavi && taviText_->fullText() != *tavi) {
        const bool shown = tavi_->isVisible() && !taviText_->fullText().isEmpty();
        taviText_->setFullText(*tavi);
        if (shown) HubStyle::pulse(tavi_, taviMs);
    }
    HubStyle::fade(tavi_, tavi.has_value(), taviMs);
}

} // namespace razu::hubparts
