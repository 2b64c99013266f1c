#include "app/hub/HubView.h"

#include "app/hub/HubStore.h"
#include "app/hub/HubStyle.h"
#include "app/hub/PaletteView.h"
#include "core/base/MainQueue.h"

#include <QEnterEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace razu {

using HubStyle::Tone;

namespace hubparts {

namespace {

QPainterPath rounded(const QRectF& rect, double radius) {
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

// Fade and change animations of the assistant's label and the meeting caption.
constexpr int taviMs = 200;
constexpr int captionMs = 160;

void setTextIfChanged(QLabel* label, const QString& text) {
    if (label->text() != text) label->setText(text);
}

// A one-line label that gives way when its row runs out of room: what does not fit ends
// in "…", and the whole text is then its tooltip. It asks for its full text's width, but
// takes as little as an ellipsis, or as `keep` points of its text when that is more.
class ElidedLabel : public QLabel {
public:
    explicit ElidedLabel(QWidget* parent, int keep = 0)
        : QLabel(parent)
        , keep_(keep) {
        setTextFormat(Qt::PlainText);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }

    void setFullText(const QString& text) {
        if (text == full_) return;
        full_ = text;
        updateGeometry();
        fit();
    }
    const QString& fullText() const { return full_; }

    QSize sizeHint() const override {
        const QMargins m = contentsMargins();
        return {fontMetrics().horizontalAdvance(full_) + m.left() + m.right(),
                QLabel::sizeHint().height()};
    }
    QSize minimumSizeHint() const override {
        const QMargins m = contentsMargins();
        const int ellipsis = fontMetrics().horizontalAdvance(QStringLiteral("…"));
        const int kept = std::min(keep_, fontMetrics().horizontalAdvance(full_));
        return {std::max(ellipsis, kept) + m.left() + m.right(),
                QLabel::minimumSizeHint().height()};
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QLabel::resizeEvent(event);
        fit();
    }

private:
    void fit() {
        // Measured as sizeHint() measures, so a label given its full width shows it whole.
        const int width = contentsRect().width();
        const QString shown = fontMetrics().horizontalAdvance(full_) <= width
                                  ? full_
                                  : fontMetrics().elidedText(full_, Qt::ElideRight, width);
        if (text() != shown) setText(shown);
        const QString tip = shown == full_ ? QString() : full_;
        if (toolTip() != tip) setToolTip(tip);
    }

    int keep_;
    QString full_;
};

// A plain-style button: a label that runs its callback on a click inside it.
class ClickLabel : public QLabel {
public:
    explicit ClickLabel(QWidget* parent)
        : QLabel(parent) {
        setTextFormat(Qt::PlainText);
        setCursor(Qt::PointingHandCursor);
    }
    std::function<void()> onClick;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) &&
            onClick) {
            const auto click = onClick;
            click();
        }
    }
};

// A filled circle.
class Dot : public QWidget {
public:
    Dot(int size, QWidget* parent)
        : QWidget(parent) {
        setFixedSize(size, size);
    }
    void setColor(const QColor& color) {
        if (color_ == color) return;
        color_ = color;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(color_);
        painter.drawEllipse(QRectF(rect()));
    }

private:
    QColor color_;
};

QColor accent(const QWidget* widget) {
    return widget->palette().color(QPalette::Highlight);
}

} // namespace

class Hairline : public QWidget {
public:
    explicit Hairline(QWidget* parent)
        : QWidget(parent) {
        setFixedHeight(1);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter(this).fillRect(rect(), HubStyle::tone(this, Tone::primary, 0.08));
    }
};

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

class Header : public QWidget {
public:
    Header(std::function<void(const HubAction&)> onAction, QWidget* parent)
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
        dot->setColor(accent(this));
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

    void sync(const HubStore& store) {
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

private:
    QLabel* date_;
    BoardLink* link_;
    QWidget* tavi_;
    ElidedLabel* taviText_;
};

class MeetingStripView : public QWidget {
public:
    MeetingStripView(HubStore& store, std::function<void(const HubAction&)> onAction,
                     QWidget* parent)
        : QWidget(parent)
        , store_(store) {
        setObjectName(QStringLiteral("meetingStrip"));
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(18, 10, 18, 10);
        column->setSpacing(6);

        auto* controls = new QHBoxLayout;
        controls->setContentsMargins(0, 0, 0, 0);
        controls->setSpacing(10);
        auto* status = new QHBoxLayout;
        status->setSpacing(5);
        dot_ = new Dot(6, this);
        status_ = HubStyle::label(QString(), this);
        status_->setObjectName(QStringLiteral("meetingStatus"));
        status_->setFont(HubStyle::font(this, 10.5, QFont::Medium, true));
        HubStyle::paint(status_, HubStyle::tone(this, Tone::secondary));
        status->addWidget(dot_, 0, Qt::AlignVCenter);
        status->addWidget(status_, 0, Qt::AlignVCenter);
        controls->addLayout(status);
        controls->addSpacing(8);
        controls->addStretch(1);
        const QFont buttonFont = HubStyle::font(this, 10.5, QFont::Normal, true);
        pause_ = new ClickLabel(this);
        pause_->setObjectName(QStringLiteral("meetingPause"));
        pause_->setFont(buttonFont);
        HubStyle::paint(pause_, HubStyle::tone(this, Tone::secondary));
        pause_->onClick = [onAction] {
            if (onAction) onAction(HubAction::meeting(MeetingVerb::pause));
        };
        auto* stop = new ClickLabel(this);
        stop->setObjectName(QStringLiteral("meetingStop"));
        stop->setFont(buttonFont);
        stop->setText(QStringLiteral("\u25a0 stop"));
        stop->setAccessibleName(QStringLiteral("Stop recording"));
        HubStyle::paint(stop, HubStyle::tone(this, Tone::secondary));
        stop->onClick = [onAction] {
            if (onAction) onAction(HubAction::meeting(MeetingVerb::stop));
        };
        controls->addWidget(pause_, 0, Qt::AlignVCenter);
        controls->addWidget(stop, 0, Qt::AlignVCenter);
        column->addLayout(controls);

        title_ = new QLineEdit(this);
        title_->setObjectName(QStringLiteral("meetingTitle"));
        title_->setPlaceholderText(QStringLiteral("meeting title"));
        title_->setFrame(false);
        title_->setFont(HubStyle::font(this, 12.5));
        QPalette clear = title_->palette();
        clear.setColor(QPalette::Base, Qt::transparent);
        title_->setPalette(clear);
        connect(title_, &QLineEdit::textEdited, this,
                [this](const QString& text) { store_.setMeetingTitle(text); });
        column->addWidget(title_);

        caption_ = HubStyle::label(QString(), this);
        caption_->setObjectName(QStringLiteral("meetingCaption"));
        caption_->setFont(HubStyle::font(this, 11.5));
        caption_->setWordWrap(true);
        caption_->setMaximumHeight(2 * QFontMetrics(caption_->font()).lineSpacing());
        HubStyle::paint(caption_, HubStyle::tone(this, Tone::secondary));
        column->addWidget(caption_);

        note_ = HubStyle::label(QString(), this);
        note_->setObjectName(QStringLiteral("meetingNote"));
        note_->setFont(HubStyle::font(this, 10, QFont::Normal, true));
        note_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        HubStyle::paint(note_, HubStyle::tone(this, Tone::tertiary));
        column->addWidget(note_);
    }

    void sync(const MeetingStripState& state) {
        dot_->setColor(state.paused ? HubStyle::tone(this, Tone::secondary) : QColor(255, 59, 48));
        const QString elapsed = ElapsedFormat::mmss(state.elapsed);
        setTextIfChanged(status_,
                         (state.paused ? QStringLiteral("paused ") : QStringLiteral("recording ")) +
                             elapsed);
        status_->setAccessibleName(state.line());
        setTextIfChanged(pause_, state.paused ? QStringLiteral("\u25b6 resume")
                                              : QStringLiteral("\u23f8 pause"));
        pause_->setAccessibleName(state.paused ? QStringLiteral("Resume recording")
                                               : QStringLiteral("Pause recording"));
        if (title_->text() != store_.meetingTitle()) title_->setText(store_.meetingTitle());
        // A caption going away keeps its last text while it fades.
        if (!state.caption.isEmpty() && caption_->text() != state.caption) {
            const bool shown = caption_->isVisible() && !caption_->text().isEmpty();
            caption_->setText(state.caption);
            if (shown) HubStyle::pulse(caption_, captionMs);
        }
        HubStyle::fade(caption_, !state.caption.isEmpty(), captionMs);
        setTextIfChanged(note_, state.note.value_or(QString()));
        note_->setVisible(state.note.has_value());
    }

private:
    HubStore& store_;
    Dot* dot_;
    QLabel* status_;
    ClickLabel* pause_;
    QLineEdit* title_;
    QLabel* caption_;
    QLabel* note_;
};

// A row's face: a 5 % square until the store hands over the picture, asked once while the
// thumbnail lives.
class AuthThumb : public QWidget {
public:
    AuthThumb(const QUrl& url, HubStore& store, QWidget* parent)
        : QWidget(parent)
        , url_(url)
        , store_(store) {
        setObjectName(QStringLiteral("face"));
        setFixedSize(28, 28);
        setProperty("loaded", false);
    }
    const QUrl& url() const { return url_; }

protected:
    void showEvent(QShowEvent* event) override {
        QWidget::showEvent(event);
        if (requested_) return;
        requested_ = true;
        QPointer<AuthThumb> self(this);
        store_.thumbnail(url_, [self](const std::optional<QImage>& image) {
            if (!self || !image || image->isNull()) return;
            self->image_ = *image;
            self->setProperty("loaded", true);
            self->update();
        });
    }
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.setClipPath(rounded(QRectF(rect()), 4));
        if (image_.isNull()) {
            painter.fillRect(rect(), HubStyle::tone(this, Tone::primary, 0.05));
            return;
        }
        // Fill the square, crop the surplus, keep the aspect ratio.
        const QSizeF scaled =
            QSizeF(image_.size()).scaled(QSizeF(size()), Qt::KeepAspectRatioByExpanding);
        const QRectF target((width() - scaled.width()) / 2, (height() - scaled.height()) / 2,
                            scaled.width(), scaled.height());
        painter.drawImage(target, image_);
    }

private:
    QUrl url_;
    HubStore& store_;
    QImage image_;
    bool requested_ = false;
};

class RowView : public QWidget {
public:
    // The widest a hint or a trail is drawn, so that the row's text keeps room.
    static constexpr int kSideTextWidth = 150;

    RowView(HubStore& store, std::function<void(const HubAction&)> onAction, QWidget* parent)
        : QWidget(parent)
        , store_(store)
        , onAction_(std::move(onAction)) {
        layout_ = new QHBoxLayout(this);
        // The selection's background reaches 6 beyond the content sideways, 3 up and down.
        layout_->setContentsMargins(6, 3, 6, 3);
        layout_->setSpacing(8);
        time_ = HubStyle::label(QString(), this);
        time_->setFont(HubStyle::font(this, 10.5, QFont::Normal, true));
        time_->setFixedWidth(36);
        text_ = HubStyle::label(QString(), this);
        text_->setFont(HubStyle::font(this, 12.5));
        text_->setWordWrap(true);
        text_->setMaximumHeight(2 * QFontMetrics(text_->font()).lineSpacing());
        text_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        hint_ = HubStyle::label(QString(), this);
        hint_->setFont(time_->font());
        trail_ = HubStyle::label(QString(), this);
        trail_->setFont(time_->font());
        layout_->addWidget(time_, 0, Qt::AlignVCenter);
        layout_->addWidget(text_, 1, Qt::AlignVCenter);
        layout_->addSpacing(12 - 8);
        layout_->addWidget(hint_, 0, Qt::AlignVCenter);
        layout_->addWidget(trail_, 0, Qt::AlignVCenter);
    }

    void set(const HubRow& row, bool timeline, bool selected) {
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

        setTextIfChanged(text_, row.text);
        const bool timeColumn = timeline && row.hint;
        setTextIfChanged(time_, timeColumn ? *row.hint : QString());
        time_->setVisible(timeColumn);
        const bool hintRight = !timeline && row.hint;
        // Hints and trails stay on one line; a long one is cut short rather than pushing
        // the row wider than the panel.
        setTextIfChanged(hint_, hintRight ? elided(hint_, *row.hint) : QString());
        hint_->setToolTip(hintRight && hint_->text() != *row.hint ? *row.hint : QString());
        hint_->setVisible(hintRight);
        setTextIfChanged(trail_, elided(trail_, row.trail.value_or(QString())));
        trail_->setVisible(row.trail.has_value());

        if (!row.face) {
            delete face_;
            face_ = nullptr;
        } else if (!face_ || face_->url() != *row.face) {
            delete face_;
            face_ = new AuthThumb(*row.face, store_, this);
            layout_->addWidget(face_, 0, Qt::AlignVCenter);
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
    }

    const HubRow& row() const { return row_; }
    bool selected() const { return selected_; }
    bool hovering() const { return hovering_; }

protected:
    void enterEvent(QEnterEvent*) override {
        hovering_ = true;
        paintTexts();
    }
    void leaveEvent(QEvent*) override {
        hovering_ = false;
        paintTexts();
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint()))
            return;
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
    void paintEvent(QPaintEvent*) override {
        if (!selected_) return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(rounded(QRectF(rect()), 6), HubStyle::tone(this, Tone::primary, 0.07));
    }

private:
    static QString elided(const QLabel* label, const QString& text) {
        return QFontMetrics(label->font()).elidedText(text, Qt::ElideRight, kSideTextWidth);
    }

    // Hovering only shows on rows that do something.
    void paintTexts() {
        const double rowOpacity = !interactive_ || hovering_ ? 1.0 : 0.92;
        HubStyle::paint(
            text_, HubStyle::tone(this, row_.dim ? Tone::secondary : Tone::primary, rowOpacity));
        const QColor tertiary = HubStyle::tone(this, Tone::tertiary, rowOpacity);
        HubStyle::paint(time_, tertiary);
        HubStyle::paint(hint_, tertiary);
        HubStyle::paint(trail_, HubStyle::tone(this, Tone::tertiary,
                                               rowOpacity * (interactive_ && hovering_ ? 1 : 0.7)));
    }

    HubStore& store_;
    std::function<void(const HubAction&)> onAction_;
    QHBoxLayout* layout_;
    QLabel* time_;
    QLabel* text_;
    QLabel* hint_;
    QLabel* trail_;
    AuthThumb* face_ = nullptr;
    HubRow row_;
    bool set_ = false;
    bool timeline_ = false;
    bool selected_ = false;
    bool interactive_ = false;
    bool hovering_ = false;
};

class SectionView : public QWidget {
public:
    SectionView(HubStore& store, std::function<void(const HubAction&)> onAction, QWidget* parent)
        : QWidget(parent)
        , store_(store)
        , onAction_(std::move(onAction)) {
        layout_ = new QVBoxLayout(this);
        layout_->setContentsMargins(0, 0, 0, 0);
        // Rows carry 3 above and below for the selection's background.
        layout_->setSpacing(0);
        title_ = HubStyle::label(QString(), this);
        title_->setFont(HubStyle::font(this, 9.5, QFont::Medium, true, 1.4));
        title_->setContentsMargins(6, 0, 6, 2);
        HubStyle::paint(title_, HubStyle::tone(this, Tone::tertiary));
        layout_->addWidget(title_);
    }

    void set(const HubSection& section, const std::optional<int>& selectedIndex,
             const QList<HubRow>& selectable) {
        if (objectName().isEmpty()) title_->setObjectName(QStringLiteral("section-") + section.id);
        setObjectName(QStringLiteral("sectionView-") + section.id);
        setTextIfChanged(title_, section.title);
        const bool timeline = section.id == QLatin1String("timeline");

        QStringList order;
        order.reserve(section.rows.size());
        for (const HubRow& row : section.rows) {
            if (order.contains(row.id)) continue; // ids are unique; a repeat is drawn once
            order << row.id;
            RowView*& view = rows_[row.id];
            if (!view) view = new RowView(store_, onAction_, this);
            view->set(row, timeline,
                      HubViewRules::isSelected(section.id, row, selectedIndex, selectable));
        }
        for (auto it = rows_.begin(); it != rows_.end();) {
            if (order.contains(it.key())) {
                ++it;
                continue;
            }
            // Later, not now: the row may be the one whose click led here.
            RowView* gone = it.value();
            layout_->removeWidget(gone);
            gone->setObjectName(QString());
            gone->hide();
            gone->deleteLater();
            it = rows_.erase(it);
        }
        if (order != order_) {
            for (const QString& id : std::as_const(order_))
                if (RowView* view = rows_.value(id)) layout_->removeWidget(view);
            for (const QString& id : std::as_const(order)) {
                RowView* view = rows_.value(id);
                layout_->addWidget(view);
                view->show();
            }
            order_ = order;
        }
    }

private:
    HubStore& store_;
    std::function<void(const HubAction&)> onAction_;
    QVBoxLayout* layout_;
    QLabel* title_;
    QMap<QString, RowView*> rows_;
    QStringList order_;
};

// Drawn over the panel while something is dragged over it; clicks go through it.
class DropOverlay : public QWidget {
public:
    explicit DropOverlay(QWidget* parent)
        : QWidget(parent) {
        setObjectName(QStringLiteral("dropOverlay"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        hide();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPen pen(HubStyle::tone(this, Tone::tertiary), 1);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        // Stroked inside a shape inset 4 from every edge.
        painter.drawPath(rounded(QRectF(rect()).adjusted(4.5, 4.5, -4.5, -4.5), 12));
        painter.setFont(HubStyle::font(this, 9.5, QFont::Medium, true, 1.4));
        painter.setPen(HubStyle::tone(this, Tone::secondary));
        painter.drawText(rect(), Qt::AlignCenter, QStringLiteral("DROP TO CAPTURE"));
    }
};

} // namespace hubparts

using namespace hubparts;

HubView::HubView(HubStore& store, std::function<void(const HubAction&)> onAction, QWidget* parent)
    : QWidget(parent)
    , store_(store)
    , onAction_(std::move(onAction)) {
    RAZU_ASSERT_MAIN_THREAD();
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    // The view is exactly as big as its content; the panel follows its size hint.
    root->setSizeConstraint(QLayout::SetFixedSize);

    body_ = new QWidget(this);
    body_->setFixedWidth(panelWidth);
    root->addWidget(body_);
    bodyLayout_ = new QVBoxLayout(body_);
    bodyLayout_->setContentsMargins(0, 0, 0, 0);
    bodyLayout_->setSpacing(0);

    header_ = new Header(onAction_, body_);
    bodyLayout_->addWidget(header_);

    palette_ = new PaletteField(store_, body_);
    palette_->setContentsMargins(18, 0, 18, 10);
    bodyLayout_->addWidget(palette_);

    meetingLine_ = new Hairline(body_);
    meetingLine_->hide();
    bodyLayout_->addWidget(meetingLine_);
    // The meeting strip goes here (index 3) while a meeting records.

    bodyLayout_->addWidget(new Hairline(body_));

    column_ = new QScrollArea(body_);
    column_->setObjectName(QStringLiteral("column"));
    column_->setFrameShape(QFrame::NoFrame);
    column_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    column_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    column_->setWidgetResizable(true);
    column_->setFixedWidth(panelWidth);
    column_->setFocusPolicy(Qt::NoFocus);
    columnContent_ = new QWidget;
    columnLayout_ = new QVBoxLayout(columnContent_);
    columnLayout_->setContentsMargins(12, 14, 12, 11);
    columnLayout_->setSpacing(16 - 6);
    columnLayout_->setAlignment(Qt::AlignTop);
    column_->setWidget(columnContent_);
    columnContent_->setAutoFillBackground(false);
    column_->viewport()->setAutoFillBackground(false);
    columnContent_->installEventFilter(this);
    bodyLayout_->addWidget(column_);

    bodyLayout_->addWidget(new Hairline(body_));

    overlay_ = new DropOverlay(this);

    setFocusProxy(palette_);
    connect(&store_, &HubStore::changed, this, &HubView::sync);
    sync();
}

HubView::~HubView() = default;

QList<HubSection> HubView::listSections() const {
    return HubViewRules::listSections(store_.sections(), store_.searchRows(),
                                      store_.searchPending());
}

void HubView::sync() {
    RAZU_ASSERT_MAIN_THREAD();
    header_->sync(store_);
    palette_->sync();

    const auto& meeting = store_.meeting();
    if (meeting && !meeting_) {
        meeting_ = new MeetingStripView(store_, onAction_, body_);
        bodyLayout_->insertWidget(3, meeting_);
    } else if (!meeting && meeting_) {
        meeting_->hide();
        meeting_->deleteLater();
        meeting_ = nullptr;
    }
    if (meeting_) meeting_->sync(*meeting);
    meetingLine_->setVisible(meeting_ != nullptr);
    if (meeting_) meeting_->show();

    syncColumn(listSections());
    syncCapture();
    syncDrop();
    // Take the new size now rather than on the next turn of the event loop: the panel
    // follows it at once, and callers read the height straight after a change.
    bodyLayout_->activate();
    layout()->activate();
}

void HubView::syncColumn(const QList<HubSection>& sections) {
    const auto& selected = store_.selectedIndex();
    const QList<HubRow> selectable = selected ? store_.selectable() : QList<HubRow>();
    QStringList order;
    for (const HubSection& section : sections) {
        if (order.contains(section.id)) continue;
        order << section.id;
        SectionView*& view = sections_[section.id];
        if (!view) view = new SectionView(store_, onAction_, columnContent_);
        view->set(section, selected, selectable);
    }
    for (auto it = sections_.begin(); it != sections_.end();) {
        if (order.contains(it.key())) {
            ++it;
            continue;
        }
        SectionView* gone = it.value();
        columnLayout_->removeWidget(gone);
        gone->hide();
        gone->deleteLater();
        it = sections_.erase(it);
    }
    if (order != sectionOrder_) {
        for (const QString& id : std::as_const(sectionOrder_))
            if (SectionView* view = sections_.value(id)) columnLayout_->removeWidget(view);
        for (const QString& id : std::as_const(order)) {
            SectionView* view = sections_.value(id);
            columnLayout_->addWidget(view);
            view->show();
        }
        sectionOrder_ = order;
    }
    measureColumn();
}

void HubView::syncCapture() {
    const auto section = HubViewRules::captureSection(store_.sections());
    if (!section) {
        if (capture_) {
            bodyLayout_->removeWidget(capture_);
            capture_->hide();
            capture_->deleteLater();
            capture_ = nullptr;
        }
        return;
    }
    if (!capture_) {
        capture_ = new SectionView(store_, onAction_, body_);
        capture_->setContentsMargins(12, 14, 12, 11);
        bodyLayout_->addWidget(capture_);
        capture_->show();
    }
    const auto& selected = store_.selectedIndex();
    capture_->set(*section, selected, selected ? store_.selectable() : QList<HubRow>());
}

void HubView::syncDrop() {
    const bool dim = store_.dropTargeted;
    if (dim != dimmed_) {
        dimmed_ = dim;
        if (dim) {
            auto* effect = new QGraphicsOpacityEffect(body_);
            effect->setOpacity(0.25);
            body_->setGraphicsEffect(effect);
        } else {
            body_->setGraphicsEffect(nullptr);
        }
    }
    overlay_->setVisible(dim);
    if (dim) {
        overlay_->setGeometry(rect());
        overlay_->raise();
    }
}

void HubView::measureColumn() {
    if (QLayout* layout = columnContent_->layout()) layout->activate();
    const double height = columnContent_->hasHeightForWidth()
                              ? columnContent_->heightForWidth(panelWidth)
                              : columnContent_->sizeHint().height();
    if (!columnHeight_.report(height)) return;
    if (const auto fixed = columnHeight_.height()) {
        column_->setFixedHeight(*fixed);
    } else {
        column_->setMinimumHeight(0);
        column_->setMaximumHeight(QWIDGETSIZE_MAX);
    }
}

bool HubView::eventFilter(QObject* watched, QEvent* event) {
    // The column's content laid itself out anew (a caption wrapped, a font arrived).
    if (watched == columnContent_ && event->type() == QEvent::LayoutRequest) measureColumn();
    return QWidget::eventFilter(watched, event);
}

void HubView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    overlay_->setGeometry(rect());
}

} // namespace razu
