#include "app/hub/AuthThumb.h"

#include "app/hub/HubStore.h"
#include "app/hub/HubStyle.h"

#include <QPainter>
#include <QPointer>

#include <optional>

namespace razu::hubparts {

AuthThumb::AuthThumb(const QUrl& url, HubStore& store, QWidget* parent)
    : QWidget(parent)
    , url_(url)
    , store_(store) {
    setObjectName(QStringLiteral("face"));
    setFixedSize(28, 28);
    setProperty("loaded", false);
}

void AuthThumb::showEvent(QShowEvent* event) {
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

void AuthThumb::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setClipPath(HubStyle::rounded(QRectF(rect()), 4));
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

} // namespace razu::hubparts
