#pragma once

#include "core/day/HubModel.h"

#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace razu {

class HubStore;

// The hub panel's content, 360 wide, its height following the rows: the palette line and
// its hint, the search results while the palette holds a search, and the store's sections
// as titled lists of rows. A click on a row that carries an action hands the action to
// onAction and leaves the palette alone; a command row without one is run by the store.
// Return, the arrow keys and Tab in the palette go to the store.
// Rows carry the object name "row-" + their id, the palette "palette", its hint
// "paletteHint", section titles "section-" + the section's id.
class HubView : public QWidget {
    Q_OBJECT
public:
    static constexpr int panelWidth = 360;

    HubView(HubStore& store, std::function<void(const HubAction&)> onAction,
            QWidget* parent = nullptr);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void render();
    void addSection(const QString& id, const QString& title, const QList<HubRow>& rows,
                    const QString& selectedID);

    HubStore& store_;
    std::function<void(const HubAction&)> onAction_;
    QLineEdit* palette_;
    QLabel* hint_;
    QWidget* rows_;
    QVBoxLayout* rowsLayout_;
};

} // namespace razu
