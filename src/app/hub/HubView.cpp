#include "app/hub/HubView.h"

#include "app/hub/DropOverlay.h"
#include "app/hub/HubHeader.h"
#include "app/hub/HubSectionView.h"
#include "app/hub/HubStore.h"
#include "app/hub/HubWidgets.h"
#include "app/hub/MeetingStrip.h"
#include "app/hub/PaletteView.h"
#include "app/hub/ScrollCue.h"
#include "core/base/MainQueue.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace razu {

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

    header_ = new HubHeader(onAction_, body_);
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
        meeting_ = new MeetingStrip(store_, onAction_, body_);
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
    for (HubSectionView* section : std::as_const(sections_))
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
        HubSectionView*& view = sections_[section.id];
        if (!view) view = new HubSectionView(store_, onAction_, columnContent_);
        view->set(section, selected, selectable);
    }
    for (auto it = sections_.begin(); it != sections_.end();) {
        if (order.contains(it.key())) {
            ++it;
            continue;
        }
        HubSectionView* gone = it.value();
        columnLayout_->removeWidget(gone);
        gone->hide();
        gone->deleteLater();
        it = sections_.erase(it);
    }
    followOrder(columnLayout_, sections_, sectionOrder_, order);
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
        capture_ = new HubSectionView(store_, onAction_, body_);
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
                if (const HubSectionView* section = sections_.value(id)) spans << section->span();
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
