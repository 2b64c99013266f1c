#pragma once

#include "core/day/HubModel.h"
#include "core/hub/HubViewRules.h"

#include <QMap>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QVBoxLayout;

namespace razu {

class HubStore;

namespace hubparts {

class HubRowView;

// One section of the hub, in the scroll column or the capture section under it: its title
// and its rows, kept by id across rebuilds so that hovering and loaded faces survive.
class HubSectionView : public QWidget {
public:
    HubSectionView(HubStore& store, std::function<void(const HubAction&)> onAction,
                   QWidget* parent);

    void set(const HubSection& section, const std::optional<int>& selectedIndex,
             const QList<HubRow>& selectable);

    // The row drawn as the keyboard's selection; none when no row is.
    QWidget* selectedRow() const;

    // Its heading's top and its first row's bottom in the parent's coordinates, as laid out.
    HubViewRules::SectionSpan span() const;

private:
    HubStore& store_;
    std::function<void(const HubAction&)> onAction_;
    QVBoxLayout* layout_;
    QLabel* title_;
    QMap<QString, HubRowView*> rows_;
    QStringList order_;
};

} // namespace hubparts
} // namespace razu
