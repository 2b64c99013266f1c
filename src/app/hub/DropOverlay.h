#pragma once

#include <QWidget>

namespace razu::hubparts {

// Drawn over the panel while something is dragged over it; clicks go through it.
class DropOverlay : public QWidget {
public:
    explicit DropOverlay(QWidget* parent);

protected:
    void paintEvent(QPaintEvent*) override;
};

} // namespace razu::hubparts
