#pragma once

#include "core/day/HubModel.h"

#include <QWidget>

#include <functional>

class QLabel;

namespace razu {

class HubStore;

namespace hubparts {

class BoardLink;
class ElidedLabel;

// The panel's header: the date, under it the link to the day's board while there is one,
// and the assistant's state on the date's first baseline. The board title and the
// assistant's label give way to each other with an ellipsis.
class HubHeader : public QWidget {
public:
    HubHeader(std::function<void(const HubAction&)> onAction, QWidget* parent);

    void sync(const HubStore& store);

private:
    QLabel* date_;
    BoardLink* link_;
    QWidget* tavi_;
    ElidedLabel* taviText_;
};

} // namespace hubparts
} // namespace razu
