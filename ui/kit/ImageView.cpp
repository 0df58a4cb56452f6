// SPDX-License-Identifier: MIT
#include "ui/kit/ImageView.h"

#include "ui/kit/Images.h"

#include <QPainter>

namespace ui {

ImageView::ImageView(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ImageView::setImageName(const QString& name)
{
    name_ = name;
    pixmap_ = imageNamed(name);
    update();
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
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    if (fill_) {
        p.drawPixmap(rect(), pixmap_);
        return;
    }
    const QSizeF size = pixmap_.deviceIndependentSize();
    const QPointF topLeft((width() - size.width()) / 2.0, (height() - size.height()) / 2.0);
    p.drawPixmap(topLeft, pixmap_);
}

} // namespace ui
