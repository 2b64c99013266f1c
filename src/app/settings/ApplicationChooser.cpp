#include "app/settings/ApplicationChooser.h"

#include "app/settings/SettingsWidgets.h"
#include "core/base/DesktopApps.h"
#include "core/base/IconThemes.h"
#include "core/base/InstalledApps.h"
#include "core/base/MainQueue.h"

#include <QCollator>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QHash>
#include <QIcon>
#include <QImageReader>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QVBoxLayout>

#include <algorithm>
#include <atomic>
#include <thread>

namespace razu {
namespace {

constexpr int iconSize = 24;
constexpr int idRole = Qt::UserRole + 1;
constexpr int searchRole = Qt::UserRole + 2;
// Icons are small; a file much larger than this is not worth reading for a list row.
constexpr qint64 maxIconFileSize = 4 * 1024 * 1024;
// The generic icon of a program, for rows whose own icon cannot be found.
const QString genericIcon = QStringLiteral("application-x-executable");

// The image of an icon file, fitted into a square of pixels; null when it cannot be read.
QImage loadIcon(const std::optional<QString>& path, int pixels) {
    if (!path) return {};
    const QFileInfo info(*path);
    if (!info.isFile() || info.size() > maxIconFileSize) return {};
    QImageReader reader(*path);
    // A drawing is drawn at the size wanted rather than scaled afterwards.
    if (reader.format() == "svg") reader.setScaledSize(QSize(pixels, pixels));
    QImage image = reader.read();
    if (image.isNull()) return {};
    if (image.width() > pixels || image.height() > pixels)
        image = image.scaled(pixels, pixels, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// The icon centred on a square of the row's icon size: a narrow, wide or small icon would
// otherwise move its name out of line with the others.
QImage onSquare(const QImage& image, int pixels) {
    QImage fitted = image;
    if (fitted.width() > pixels || fitted.height() > pixels)
        fitted = fitted.scaled(pixels, pixels, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QImage square(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    square.fill(Qt::transparent);
    QPainter painter(&square);
    painter.drawImage((pixels - fitted.width()) / 2, (pixels - fitted.height()) / 2, fitted);
    painter.end();
    return square;
}

// Names in the order a reader expects, whatever their case ("picom" before "XTerm"); names
// equal but for case in a fixed order.
class ByName : public QSortFilterProxyModel {
public:
    explicit ByName(QObject* parent)
        : QSortFilterProxyModel(parent) {
        collator_.setCaseSensitivity(Qt::CaseInsensitive);
        collator_.setNumericMode(true);
    }

protected:
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override {
        const QString a = left.data().toString();
        const QString b = right.data().toString();
        if (const int order = collator_.compare(a, b)) return order < 0;
        if (const int order = a.compare(b, Qt::CaseInsensitive)) return order < 0;
        if (const int order = a.compare(b)) return order < 0;
        return left.data(idRole).toString() < right.data(idRole).toString();
    }

private:
    QCollator collator_;
};

// A small grey window: the icon of a row whose application has none the themes know, so
// that every name starts at the same place. Filled, so it never reads as a check box.
QImage placeholderIcon(int pixels) {
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const qreal inset = pixels / 8.0;
    const QRectF window(inset, inset * 1.5, pixels - 2 * inset, pixels - 3 * inset);
    painter.setBrush(QColor(128, 128, 128, 90));
    painter.drawRoundedRect(window, pixels / 10.0, pixels / 10.0);
    painter.setBrush(QColor(128, 128, 128, 200));
    painter.drawRoundedRect(QRectF(window.topLeft(), QSizeF(window.width(), window.height() / 4)),
                            pixels / 10.0, pixels / 10.0);
    return image;
}

} // namespace

struct ApplicationChooser::Shared {
    std::atomic<bool> cancelled{false};
};

ApplicationChooser::Reader ApplicationChooser::installedApplications(int iconPixels) {
    // The desktop's theme is known to the main thread only.
    QStringList themes{QIcon::themeName(), QIcon::fallbackThemeName()};
    themes.removeAll(QString());
    return [themes, iconPixels](const Sink& sink, const std::function<bool()>& cancelled) {
        // Names first, as they are read; the icons after, since the icon folders may be as
        // slow to read as any other.
        QList<InstalledApps::Application> applications;
        InstalledApps::read(DesktopApps::folders(), cancelled,
                            [&](const QList<InstalledApps::Application>& batch) {
                                QList<Row> rows;
                                for (const InstalledApps::Application& app : batch)
                                    rows.append({app.id, app.name, QImage()});
                                applications << batch;
                                sink(rows);
                            });
        if (cancelled() || applications.isEmpty()) return;

        QStringList extensions{QStringLiteral("png"), QStringLiteral("xpm")};
        if (QImageReader::supportedImageFormats().contains("svg"))
            extensions << QStringLiteral("svg");
        const IconThemes icons(IconThemes::standardFolders(), themes, extensions);
        const QImage generic = loadIcon(icons.find(genericIcon, iconPixels), iconPixels);
        QHash<QString, QImage> loaded;
        QList<Row> rows;
        for (const InstalledApps::Application& app : applications) {
            if (cancelled()) return;
            if (!loaded.contains(app.icon))
                loaded.insert(app.icon, loadIcon(icons.find(app.icon, iconPixels), iconPixels));
            const QImage& image = loaded.value(app.icon);
            rows.append({app.id, app.name, image.isNull() ? generic : image});
            if (rows.size() >= 32) {
                sink(rows);
                rows.clear();
            }
        }
        if (!rows.isEmpty()) sink(rows);
    };
}

ApplicationChooser::ApplicationChooser(QWidget* parent, Reader reader)
    : QDialog(parent)
    , shared_(std::make_shared<Shared>()) {
    setObjectName(QStringLiteral("applicationChooser"));
    setWindowTitle(QStringLiteral("Never capture"));
    resize(420, 460);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(
        SettingsWidgets::hint(QStringLiteral("Rewind never keeps what these applications show")));
    search_ = new QLineEdit;
    search_->setObjectName(QStringLiteral("applicationSearch"));
    search_->setPlaceholderText(QStringLiteral("Search applications"));
    search_->setClearButtonEnabled(true);
    layout->addWidget(search_);

    model_ = new QStandardItemModel(this);
    filter_ = new ByName(this);
    filter_->setSourceModel(model_);
    filter_->setFilterRole(searchRole);
    filter_->setFilterCaseSensitivity(Qt::CaseInsensitive);
    filter_->sort(0);
    list_ = new QListView;
    list_->setObjectName(QStringLiteral("applications"));
    list_->setModel(filter_);
    list_->setIconSize(QSize(iconSize, iconSize));
    list_->setUniformItemSizes(true);
    list_->setSpacing(2);
    list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    layout->addWidget(list_, 1);

    status_ = SettingsWidgets::hint({}, QStringLiteral("applicationStatus"));
    layout->addWidget(status_);

    buttons_ = new QDialogButtonBox;
    QPushButton* never =
        buttons_->addButton(QStringLiteral("Never capture"), QDialogButtonBox::AcceptRole);
    never->setObjectName(QStringLiteral("neverCaptureButton"));
    never->setDefault(true);
    never->setEnabled(false);
    buttons_->addButton(QDialogButtonBox::Cancel);
    layout->addWidget(buttons_);

    connect(buttons_, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons_, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(list_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this, never] { never->setEnabled(list_->selectionModel()->hasSelection()); });
    connect(list_, &QListView::doubleClicked, this, [this](const QModelIndex& index) {
        if (index.isValid()) accept();
    });
    connect(search_, &QLineEdit::textChanged, this, [this](const QString& text) {
        filter_->setFilterFixedString(text.trimmed());
        // What the search narrows to is one Return away.
        if (!text.trimmed().isEmpty() && filter_->rowCount() > 0 &&
            !list_->selectionModel()->hasSelection())
            list_->setCurrentIndex(filter_->index(0, 0));
        renderStatus();
    });
    renderStatus();

    const int iconPixels = qRound(iconSize * devicePixelRatioF());
    placeholder_ = placeholderIcon(iconPixels);
    if (!reader) reader = installedApplications(iconPixels);
    QPointer<ApplicationChooser> self(this);
    std::thread([reader = std::move(reader), shared = shared_, self] {
        const auto cancelled = [&shared] { return shared->cancelled.load(); };
        reader(
            [&shared, self](const QList<Row>& rows) {
                if (shared->cancelled.load() || rows.isEmpty()) return;
                onMain([self, rows] {
                    if (self) self->add(rows);
                });
            },
            cancelled);
        onMain([self] {
            if (self) self->finished();
        });
    }).detach();
}

ApplicationChooser::~ApplicationChooser() {
    shared_->cancelled = true;
}

QStringList ApplicationChooser::choose(QWidget* parent) {
    ApplicationChooser dialog(parent);
    if (dialog.exec() != QDialog::Accepted) return {};
    return dialog.chosen();
}

QStringList ApplicationChooser::chosen() const {
    QStringList ids;
    for (int row = 0; row < filter_->rowCount(); ++row) {
        const QModelIndex index = filter_->index(row, 0);
        if (list_->selectionModel()->isSelected(index)) ids << index.data(idRole).toString();
    }
    return ids;
}

int ApplicationChooser::rowCount() const {
    return model_->rowCount();
}

void ApplicationChooser::add(const QList<Row>& rows) {
    for (const Row& row : rows) {
        // A row read again (with its icon) replaces the first.
        QStandardItem*& item = items_[row.id];
        if (!item) {
            item = new QStandardItem;
            item->setData(row.id, idRole);
            item->setToolTip(row.id);
            model_->appendRow(item);
        }
        item->setText(row.name);
        item->setData(row.name + QLatin1Char('\n') + row.id, searchRole);
        const QImage& image = row.icon.isNull() && item->icon().isNull() ? placeholder_ : row.icon;
        if (!image.isNull()) {
            QPixmap pixmap = QPixmap::fromImage(onSquare(image, placeholder_.width()));
            pixmap.setDevicePixelRatio(devicePixelRatioF());
            item->setIcon(QIcon(pixmap));
        }
    }
    renderStatus();
}

void ApplicationChooser::finished() {
    reading_ = false;
    renderStatus();
}

void ApplicationChooser::renderStatus() {
    QString text;
    if (reading_)
        text = QStringLiteral("reading the applications…");
    else if (model_->rowCount() == 0)
        text = QStringLiteral("no applications found");
    else if (filter_->rowCount() == 0)
        text = QStringLiteral("no application matches");
    SettingsWidgets::showHint(status_, text);
}

} // namespace razu
