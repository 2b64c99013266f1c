#include "app/hub/HubView.h"

#include "app/base/DisplaySymbols.h"
#include "app/hub/HubStore.h"
#include "app/hub/HubStyle.h"
#include "app/hub/PaletteView.h"
#include "core/base/MainQueue.h"
#include "core/base/ReadableColor.h"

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
#include <QScrollBar>
#include <QTextLayout>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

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

// Plain text on at most `maxLines` lines, wrapped at word boundaries (or anywhere, for a word
// longer than a line); what does not fit ends in "…" on the last line, and the whole text is
// then the tooltip. It is as tall as the lines it shows, descenders included, and its
// symbols are ones the font can draw. Its text() is the whole text.
class TextBlock : public QLabel {
public:
    TextBlock(int maxLines, QWidget* parent)
        : QLabel(parent)
        , maxLines_(maxLines) {
        setTextFormat(Qt::PlainText);
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    void setFullText(const QString& text) {
        if (text == source_ && !text_.isNull()) return;
        source_ = text;
        const QString shown = DisplaySymbols::shown(text, font());
        if (shown == text_) return;
        text_ = shown;
        cachedWidth_ = -1;
        setText(shown);
        updateGeometry();
        update();
        refreshTip();
    }

    // The width that holds the text on one line. The text layout wants a little more than
    // the advance of the text; a pixel is enough.
    int naturalWidth() const {
        if (text_.isEmpty()) return 0;
        return int(std::ceil(QFontMetricsF(font()).horizontalAdvance(oneLine(text_)))) + 1;
    }
    int heightFor(int width) const { return lines(width).height; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override {
        const QMargins m = contentsMargins();
        return heightFor(width - m.left() - m.right()) + m.top() + m.bottom();
    }
    QSize sizeHint() const override {
        const QMargins m = contentsMargins();
        const int width = naturalWidth() + m.left() + m.right();
        return {width, heightForWidth(width)};
    }
    QSize minimumSizeHint() const override {
        const QMargins m = contentsMargins();
        return {m.left() + m.right(), lineHeight() + m.top() + m.bottom()};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const QRect area = contentsRect();
        const Lines shown = lines(area.width());
        QPainter painter(this);
        painter.setFont(font());
        painter.setPen(palette().color(foregroundRole()));
        for (qsizetype i = 0; i < shown.texts.size(); ++i)
            painter.drawText(QPointF(area.left(), area.top() + shown.baselines[i]), shown.texts[i]);
    }
    void resizeEvent(QResizeEvent* event) override {
        QLabel::resizeEvent(event);
        refreshTip();
    }
    void changeEvent(QEvent* event) override {
        QLabel::changeEvent(event);
        // Another font may draw other symbols.
        if (event->type() == QEvent::FontChange) {
            cachedWidth_ = -1;
            text_ = QString();
            setFullText(source_);
        }
    }

private:
    struct Lines {
        QStringList texts;
        QList<qreal> baselines;
        int height = 0;
        bool cut = false;
    };

    static QString oneLine(QString text) {
        text.replace(QLatin1Char('\n'), QLatin1Char(' '));
        text.replace(QChar::LineSeparator, QLatin1Char(' '));
        return text;
    }

    int lineHeight() const { return QFontMetrics(font()).height(); }

    Lines lines(int width) const {
        // Layouts ask for the same width many times over.
        if (width == cachedWidth_) return cached_;
        cached_ = layOut(width);
        cachedWidth_ = width;
        return cached_;
    }

    Lines layOut(int width) const {
        Lines out;
        const QFontMetricsF metrics(font());
        if (text_.isEmpty()) return out;
        if (width < 1) width = 1;
        // Line breaks in the text start new lines.
        QString text = text_;
        text.replace(QLatin1Char('\n'), QChar::LineSeparator);
        QTextLayout layout(text, font());
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        struct Line {
            int start;
            qreal height;
            qreal ascent;
        };
        QList<Line> lines;
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            lines.append({line.textStart(), line.height(), line.ascent()});
        }
        layout.endLayout();
        const qsizetype count = std::min<qsizetype>(lines.size(), maxLines_);
        // Lines go down as the label's own text layout puts them: each starts on a whole
        // pixel, after the font's leading.
        const qreal leading = std::max<qreal>(0, metrics.leading());
        qreal y = 0;
        for (qsizetype i = 0; i < count; ++i) {
            const int start = lines[i].start;
            QString piece;
            if (i == count - 1 && lines.size() > count) {
                piece = metrics.elidedText(oneLine(text.mid(start)), Qt::ElideRight, width);
                out.cut = true;
            } else {
                const int end = i + 1 < lines.size() ? lines[i + 1].start : int(text.size());
                piece = oneLine(text.mid(start, end - start));
            }
            while (!piece.isEmpty() && piece.back().isSpace())
                piece.chop(1);
            if (i > 0) y += leading;
            y = std::ceil(y);
            out.texts.append(piece);
            out.baselines.append(y + lines[i].ascent);
            y += lines[i].height;
        }
        out.height = int(std::ceil(y));
        return out;
    }

    void refreshTip() {
        const bool cut = !text_.isEmpty() && width() > 0 && lines(contentsRect().width()).cut;
        const QString tip = cut ? text_ : QString();
        if (toolTip() != tip) setToolTip(tip);
    }

    int maxLines_;
    mutable int cachedWidth_ = -1;
    mutable Lines cached_;
    QString source_;
    QString text_; // as shown: symbols the font lacks stood in for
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
        QPainter(this).fillRect(rect(), HubStyle::wash(this, 0.08));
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

        caption_ = new TextBlock(2, this);
        caption_->setObjectName(QStringLiteral("meetingCaption"));
        caption_->setFont(HubStyle::font(this, 11.5));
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
        setTextIfChanged(pause_,
                         DisplaySymbols::shown(state.paused ? QStringLiteral("\u25b6 resume")
                                                            : QStringLiteral("\u23f8 pause"),
                                               pause_->font()));
        pause_->setAccessibleName(state.paused ? QStringLiteral("Resume recording")
                                               : QStringLiteral("Pause recording"));
        if (title_->text() != store_.meetingTitle()) title_->setText(store_.meetingTitle());
        // A caption going away keeps its last text while it fades.
        if (!state.caption.isEmpty() && caption_->text() != state.caption) {
            const bool shown = caption_->isVisible() && !caption_->text().isEmpty();
            caption_->setFullText(state.caption);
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
    TextBlock* caption_;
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
            painter.fillRect(rect(), HubStyle::wash(this, 0.05));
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

    RowView(HubStore& store, std::function<void(const HubAction&)> onAction, QWidget* parent)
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

    const HubRow& row() const { return row_; }
    bool selected() const { return selected_; }
    bool hovering() const { return hovering_; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return place(width).height; }
    QSize sizeHint() const override {
        // As wide as the column makes it; the height is the one for the column's width.
        const int width = parentWidget() && parentWidget()->width() > 0 ? parentWidget()->width()
                                                                        : HubView::panelWidth;
        return {width, heightForWidth(width)};
    }
    QSize minimumSizeHint() const override { return {0, heightForWidth(HubView::panelWidth)}; }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        arrange();
    }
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
        painter.fillPath(rounded(QRectF(rect()), 6), HubStyle::wash(this, 0.07));
    }

private:
    // Where the parts go in a row of the given width: the time column first, then the text,
    // a flexible space of at least kTextGap, the hint, the trail and the face; each part
    // centred on the row's height, which is the tallest part's.
    struct Placement {
        QRect time, text, hint, trail, face;
        int height = 0;
    };

    Placement place(int width) const {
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
            p.hint =
                QRect(right - hintWidth, 0, hintWidth, hint_->heightFor(std::max(1, hintWidth)));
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

    void arrange() {
        const Placement p = place(width());
        if (!time_->isHidden()) time_->setGeometry(p.time);
        text_->setGeometry(p.text);
        if (!hint_->isHidden()) hint_->setGeometry(p.hint);
        if (!trail_->isHidden()) trail_->setGeometry(p.trail);
        if (face_) face_->setGeometry(p.face);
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

    // The row drawn as the keyboard's selection; none when no row is.
    QWidget* selectedRow() const {
        for (RowView* view : rows_)
            if (view->selected()) return view;
        return nullptr;
    }

    // Its heading's top and its first row's bottom in the parent's coordinates, as laid out.
    HubViewRules::SectionSpan span() const {
        const int top = geometry().top() + title_->geometry().top();
        int bottom = geometry().top() + title_->geometry().bottom() + 1;
        if (layout_->count() > 1)
            if (QWidget* first = layout_->itemAt(1)->widget())
                bottom = geometry().top() + first->geometry().bottom() + 1;
        return {top, bottom};
    }

private:
    HubStore& store_;
    std::function<void(const HubAction&)> onAction_;
    QVBoxLayout* layout_;
    QLabel* title_;
    QMap<QString, RowView*> rows_;
    QStringList order_;
};

// The column's scroll bar, thin and drawn over the column's right margin, where no row
// reaches: shown whenever the column holds more than it shows, so that what lies below is
// never found by chance. This desktop has no overlay scroll indicators that would come and
// go with scrolling. It follows the column's own (hidden) scroll bar both ways.
class ScrollCue : public QScrollBar {
public:
    static constexpr int kWidth = 6;
    static constexpr int kInset = 3;

    // A child of the area's parent rather than of the area, whose accessible children are
    // its own scroll bars and viewport only: so screen readers (and tests) see this one.
    explicit ScrollCue(QScrollArea* area)
        : QScrollBar(Qt::Vertical, area->parentWidget())
        , area_(area) {
        setObjectName(QStringLiteral("columnCue"));
        setFocusPolicy(Qt::NoFocus);
        setCursor(Qt::ArrowCursor);
        QScrollBar* own = area->verticalScrollBar();
        connect(own, &QScrollBar::rangeChanged, this, [this](int min, int max) {
            setRange(min, max);
            follow();
        });
        connect(own, &QScrollBar::valueChanged, this, &QScrollBar::setValue);
        connect(this, &QScrollBar::valueChanged, own, &QScrollBar::setValue);
        area->installEventFilter(this);
        paintHandle();
        setRange(own->minimum(), own->maximum());
        follow();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == area_ && (event->type() == QEvent::Resize || event->type() == QEvent::Move ||
                                 event->type() == QEvent::Show || event->type() == QEvent::Hide))
            follow();
        return QScrollBar::eventFilter(watched, event);
    }
    void changeEvent(QEvent* event) override {
        QScrollBar::changeEvent(event);
        if (event->type() == QEvent::PaletteChange) paintHandle();
    }
    void enterEvent(QEnterEvent* event) override {
        QScrollBar::enterEvent(event);
        hovering_ = true;
        paintHandle();
    }
    void leaveEvent(QEvent* event) override {
        QScrollBar::leaveEvent(event);
        hovering_ = false;
        paintHandle();
    }

private:
    void follow() {
        const QScrollBar* own = area_->verticalScrollBar();
        setPageStep(own->pageStep());
        setSingleStep(own->singleStep());
        const QRect area = area_->geometry();
        setGeometry(area.right() + 1 - kWidth - kInset, area.top() + kInset, kWidth,
                    std::max(0, area.height() - 2 * kInset));
        const bool scrolls = maximum() > minimum() && area_->isVisible();
        // Said outright even before the panel shows: a child never told otherwise shows
        // with its parent.
        setVisible(scrolls);
        if (scrolls) raise();
    }

    void paintHandle() {
        // A control: it stands out from the panel by 3:1, more while the pointer is on it.
        const QPalette& colors = parentWidget()->palette();
        const QColor handle =
            ReadableColor::atLeast(colors.color(QPalette::WindowText),
                                   colors.color(QPalette::Window), hovering_ ? 0.45 : 0.28,
                                   hovering_ ? ReadableColor::kLeast : ReadableColor::kLeastLarge);
        const QString sheet =
            QStringLiteral(
                "QScrollBar:vertical { background: transparent; border: none; margin: 0px; "
                "width: %1px; }"
                "QScrollBar::handle:vertical { background: rgba(%2, %3, %4, %5); "
                "border-radius: %6px; min-height: 24px; }"
                "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0px; "
                "border: none; background: none; }"
                "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: "
                "none; }")
                .arg(kWidth)
                .arg(handle.red())
                .arg(handle.green())
                .arg(handle.blue())
                .arg(handle.alpha())
                .arg(kWidth / 2);
        if (styleSheet() != sheet) setStyleSheet(sheet);
    }

    QScrollArea* area_;
    bool hovering_ = false;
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
    new ScrollCue(column_);
    columnContent_->setAutoFillBackground(false);
    column_->viewport()->setAutoFillBackground(false);
    columnContent_->installEventFilter(this);
    bodyLayout_->addWidget(column_);
    body_->installEventFilter(this);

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
    measureColumn();
    layout()->activate();

    // A new selection is brought into sight once the column has laid its rows out.
    const auto& index = store_.selectedIndex();
    const QList<HubRow> selectable = index ? store_.selectable() : QList<HubRow>();
    const QString selected =
        index && *index >= 0 && *index < selectable.size() ? selectable[*index].id : QString();
    if (selected != selectedRow_) {
        selectedRow_ = selected;
        if (!selected.isEmpty() && !revealPending_) {
            revealPending_ = true;
            QTimer::singleShot(0, this, [this] {
                revealPending_ = false;
                revealSelection();
            });
        }
    }
}

void HubView::setHeightLimit(std::optional<int> height) {
    RAZU_ASSERT_MAIN_THREAD();
    if (height == heightLimit_) return;
    heightLimit_ = height;
    measureColumn();
    layout()->activate();
}

void HubView::revealSelection() {
    QWidget* row = nullptr;
    for (SectionView* section : std::as_const(sections_))
        if ((row = section->selectedRow())) break;
    if (!row) return;
    if (QLayout* layout = columnContent_->layout()) layout->activate();
    // The row with a little of what is around it: the section's title above its first row.
    const QRect area(row->mapTo(columnContent_, QPoint(0, 0)), row->size());
    column_->ensureVisible(area.center().x(), area.center().y(), 0, area.height() / 2 + 16);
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

int HubView::heightBesideColumn() const {
    int height = 0;
    for (int i = 0; i < bodyLayout_->count(); ++i) {
        QLayoutItem* item = bodyLayout_->itemAt(i);
        if (item->widget() == column_ || item->isEmpty()) continue;
        height += item->hasHeightForWidth() ? item->heightForWidth(panelWidth)
                                            : item->sizeHint().height();
    }
    return height;
}

void HubView::measureColumn() {
    if (QLayout* layout = columnContent_->layout()) layout->activate();
    const double height = columnContent_->hasHeightForWidth()
                              ? columnContent_->heightForWidth(panelWidth)
                              : columnContent_->sizeHint().height();
    const bool measured = columnHeight_.report(height);
    const std::optional<int> room =
        heightLimit_ ? std::optional<int>(*heightLimit_ - heightBesideColumn()) : std::nullopt;
    const bool limited = columnHeight_.limit(room, columnMinHeight);
    if (!measured && !limited) return;
    if (const auto fixed = columnHeight_.height()) {
        int height = *fixed;
        // Cut short of the content: no heading left alone at the bottom, its rows out of view.
        if (height < columnHeight_.measured()) {
            QList<HubViewRules::SectionSpan> spans;
            for (const QString& id : std::as_const(sectionOrder_))
                if (const SectionView* section = sections_.value(id)) spans << section->span();
            height = HubViewRules::clearOfHeadings(height, spans, columnMinHeight);
        }
        column_->setFixedHeight(height);
    } else {
        column_->setMinimumHeight(0);
        column_->setMaximumHeight(QWIDGETSIZE_MAX);
    }
}

bool HubView::eventFilter(QObject* watched, QEvent* event) {
    // The column's content laid itself out anew (a caption wrapped, a font arrived); or,
    // with a height limit, something beside the column changed its height.
    if (event->type() == QEvent::LayoutRequest &&
        (watched == columnContent_ || (watched == body_ && heightLimit_)))
        measureColumn();
    // The column took its content's new size: the selection's place may only now be known.
    if (watched == columnContent_ && event->type() == QEvent::Resize && !selectedRow_.isEmpty())
        QTimer::singleShot(0, this, [this] { revealSelection(); });
    return QWidget::eventFilter(watched, event);
}

void HubView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    overlay_->setGeometry(rect());
}

} // namespace razu
