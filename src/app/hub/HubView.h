#pragma once

#include "app/hub/HubStyle.h"
#include "core/day/HubModel.h"
#include "core/hub/HubViewRules.h"

#include <QMap>
#include <QWidget>

#include <functional>
#include <optional>

class QScrollArea;
class QVBoxLayout;

namespace razu {

class HubStore;
class PaletteField;

namespace hubparts {
class HubHeader;
class MeetingStrip;
class HubSectionView;
class Hairline;
class DropOverlay;
} // namespace hubparts

// The hub panel's content, 360 wide, laid out from its parts (hubparts, each in a file of
// its own): the header with the date, the board link and the assistant's state; the palette; the
// meeting strip while a meeting records; the store's sections in a column that grows with them up
// to 300 and scrolls beyond; the capture section under it. It draws the store and nothing else:
// each change of the store updates the parts in place, and rows are kept by id, so hovering and
// loaded faces survive the rebuild that every keystroke causes. Row clicks go to onAction (a row's
// own action) or to the store (command rows). The column scrolls to keep the keyboard's selection
// in sight. Its height follows its content, within the height the panel has room for (the column
// gives way first); the hosting panel follows its size hint.
//
// Object names for tests: rows "row-" + id (in the capture section too) with their text
// "rowText" and hint "rowHint", section titles "section-" + id, the column "column", the
// meeting strip "meetingStrip", the header's board link "boardLink" and assistant label
// "taviLabel", the drop overlay "dropOverlay"; the palette's names are PaletteField's.
class HubView : public QWidget {
    Q_OBJECT
public:
    static constexpr int panelWidth = HubStyle::panelWidth;
    static constexpr int columnMaxHeight = 300;
    // The least the column keeps when the panel is short of room: a few rows.
    static constexpr int columnMinHeight = 72;

    HubView(HubStore& store, std::function<void(const HubAction&)> onAction,
            QWidget* parent = nullptr);
    ~HubView() override;

    // The sections the scrolling column shows now.
    QList<HubSection> listSections() const;
    // Reads the store again; runs on every change of the store.
    void sync();
    // The most the view may be tall (the room under the panel's top edge on its screen);
    // nothing for no limit. The column gets shorter and scrolls to make the view fit, down
    // to columnMinHeight.
    void setHeightLimit(std::optional<int> height);

    PaletteField* paletteField() const { return palette_; }
    QScrollArea* column() const { return column_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void syncColumn(const QList<HubSection>& sections);
    void syncCapture();
    void syncDrop();
    void measureColumn();
    // The height of everything but the column.
    int heightBesideColumn() const;
    // Scrolls the column so that the selected row is in sight.
    void revealSelection();

    HubStore& store_;
    std::function<void(const HubAction&)> onAction_;
    QWidget* body_;
    QVBoxLayout* bodyLayout_;
    hubparts::HubHeader* header_;
    PaletteField* palette_;
    hubparts::Hairline* meetingLine_;
    hubparts::MeetingStrip* meeting_ = nullptr;
    QScrollArea* column_;
    QWidget* columnContent_;
    QVBoxLayout* columnLayout_;
    QMap<QString, hubparts::HubSectionView*> sections_;
    QStringList sectionOrder_;
    hubparts::HubSectionView* capture_ = nullptr;
    hubparts::DropOverlay* overlay_;
    HubViewRules::ColumnHeight columnHeight_{columnMaxHeight};
    std::optional<int> heightLimit_;
    QString selectedRow_;
    bool revealPending_ = false;
    bool dimmed_ = false;
};

} // namespace razu
