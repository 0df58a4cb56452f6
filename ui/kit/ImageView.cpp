// SPDX-License-Identifier: MIT
#include "ui/kit/ImageView.h"

#include "ui/kit/Images.h"
#include "ui/kit/ScreenScaler.h"

#include <QPainter>

#include <cmath>

namespace ui {

ImageView::ImageView(QWidget* parent) : QWidget(parent)
{
    // Clicks pass through the picture to whatever lies underneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ImageView::setImageName(const QString& name)
{
    name_ = name;
    // A missing image leaves a null pixmap: nothing is painted and sizeHint falls back to 16x16,
    // but the name is still stored and the signal still emitted.
    pixmap_ = imageNamed(name);
    update();
    emit imageNameChanged(name);
}

void ImageView::setScalesToFill(bool fill)
{
    fill_ = fill;
    update();
}

QSize ImageView::sizeHint() const
{
    return pixmap_.isNull() ? QSize(16, 16) : (pixmap_.deviceIndependentSize().toSize());
}

void ImageView::paintEvent(QPaintEvent*)
{
    if (pixmap_.isNull())
        return;
    QPainter p(this);
    if (fill_) {
        drawImage(p, rect(), pixmap_);
        return;
    }
    // The image is drawn at its point size times the screen's scale, and its corner is rounded to
    // whole points so that a half-point offset does not blur it.
    const QSizeF size = pixmap_.deviceIndependentSize() * designScale(this);
    const QPointF topLeft(std::round((width() - size.width()) / 2.0), std::round((height() - size.height()) / 2.0));
    drawImage(p, QRectF(topLeft, size), pixmap_);
}

} // namespace ui
