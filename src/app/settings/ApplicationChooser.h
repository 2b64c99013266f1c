#pragma once

#include <QDialog>
#include <QHash>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QListView;
class QSortFilterProxyModel;
class QStandardItem;
class QStandardItemModel;

namespace razu {

// Asks for applications never to capture: the desktop's installed applications by name
// and icon, with a search field over names and ids. The list fills as the desktop files
// are read, on a thread of its own (an applications folder may sit on a slow or stuck
// mount): the window answers from the start, and closing it stops the reading. Accepted,
// it gives the desktop-file ids of the chosen rows.
//
// Its parts carry object names: "applicationSearch", "applications", "applicationStatus"
// and "neverCaptureButton".
class ApplicationChooser : public QDialog {
    Q_OBJECT
public:
    struct Row {
        QString id;
        QString name;
        QImage icon; // null: none
    };
    // Hands rows to the window; any thread.
    using Sink = std::function<void(const QList<Row>&)>;
    // Produces the rows on the reading thread until it is done or cancelled() is true.
    using Reader = std::function<void(const Sink& sink, const std::function<bool()>& cancelled)>;

    // The rows of the desktop's applications (InstalledApps), with their theme icons
    // drawn at iconPixels.
    static Reader installedApplications(int iconPixels);

    // Starts reading at once; without a reader, the installed applications.
    explicit ApplicationChooser(QWidget* parent = nullptr, Reader reader = {});
    ~ApplicationChooser() override;

    // The ids of the chosen rows, in the order the list shows them.
    QStringList chosen() const;
    // True until the reader has finished.
    bool reading() const { return reading_; }
    // The rows the list holds, shown or filtered out.
    int rowCount() const;

    // The chooser as RewindTab asks it: modal; the ids chosen, none when cancelled.
    static QStringList choose(QWidget* parent);

private:
    struct Shared;

    void add(const QList<Row>& rows);
    void finished();
    void renderStatus();

    std::shared_ptr<Shared> shared_;
    QStandardItemModel* model_ = nullptr;
    QHash<QString, QStandardItem*> items_; // by id; the model owns them
    QSortFilterProxyModel* filter_ = nullptr;
    QLineEdit* search_ = nullptr;
    QListView* list_ = nullptr;
    QLabel* status_ = nullptr;
    QDialogButtonBox* buttons_ = nullptr;
    QImage placeholder_; // the icon of a row until (or unless) its own comes
    bool reading_ = true;
};

} // namespace razu
