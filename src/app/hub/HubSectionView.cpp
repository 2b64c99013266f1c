#include "app/hub/HubSectionView.h"

#include "app/hub/HubRowView.h"
#include "app/hub/HubStyle.h"
#include "app/hub/HubWidgets.h"

#include <QLabel>
#include <QVBoxLayout>

namespace razu::hubparts {

using HubStyle::Tone;

HubSectionView::HubSectionView(HubStore& store, std::function<void(const HubAction&)> onAction,
                               QWidget* parent)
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

void HubSectionView::set(const HubSection& section, const std::optional<int>& selectedIndex,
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
        HubRowView*& view = rows_[row.id];
        if (!view) view = new HubRowView(store_, onAction_, this);
        view->set(row, timeline,
                  HubViewRules::isSelected(section.id, row, selectedIndex, selectable));
    }
    for (auto it = rows_.begin(); it != rows_.end();) {
        if (order.contains(it.key())) {
            ++it;
            continue;
        }
        // Later, not now: the row may be the one whose click led here.
        HubRowView* gone = it.value();
        layout_->removeWidget(gone);
        gone->setObjectName(QString());
        gone->hide();
        gone->deleteLater();
        it = rows_.erase(it);
    }
    followOrder(layout_, rows_, order_, order);
}

QWidget* HubSectionView::selectedRow() const {
    for (HubRowView* view : rows_)
        if (view->selected()) return view;
    return nullptr;
}

HubViewRules::SectionSpan HubSectionView::span() const {
    const int top = geometry().top() + title_->geometry().top();
    int bottom = geometry().top() + title_->geometry().bottom() + 1;
    if (layout_->count() > 1)
        if (QWidget* first = layout_->itemAt(1)->widget())
            bottom = geometry().top() + first->geometry().bottom() + 1;
    return {top, bottom};
}

} // namespace razu::hubparts
