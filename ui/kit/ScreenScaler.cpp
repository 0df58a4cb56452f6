// SPDX-License-Identifier: MIT
#include "ui/kit/ScreenScaler.h"

#include <QEvent>
#include <QFont>
#include <QLayout>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace ui {

namespace {

// Dynamic properties: the scale is set on each scaled root, and the remembered design geometry and
// font on each control a scaler manages.
constexpr const char* kScaleProperty = "_nb_designScale";
constexpr const char* kGeometryProperty = "_nb_designGeometry";
constexpr const char* kFontProperty = "_nb_designFont";

QRect scaled(const QRectF& r, double s)
{
    // Edges are rounded, not sizes, so neighbours stay flush at any scale.
    const int left = int(std::lround(r.left() * s)), top = int(std::lround(r.top() * s));
    // Example at scale 1.25 with two 10-point neighbours at x 0 and 10: the edges 0, 12.5 and 25
    // round to 0, 13 and 25, giving widths 13 and 12 with no gap between them.
    const int right = int(std::lround((r.left() + r.width()) * s));
    const int bottom = int(std::lround((r.top() + r.height()) * s));
    // Width and height stay at least 1, so a tiny control never collapses.
    return QRect(left, top, std::max(1, right - left), std::max(1, bottom - top));
}

} // namespace

ScreenScaler::ScreenScaler(QWidget* root, const QSize& designSize) : QObject(root), root_(root), design_(designSize)
{
    // The root is marked from the start, so designScale finds it and any scaler above this one
    // leaves this subtree alone.
    root_->setProperty(kScaleProperty, 1.0);
    root_->installEventFilter(this);
}

bool ScreenScaler::eventFilter(QObject* watched, QEvent* event)
{
    // Only resizes of the root itself trigger a rescale.
    if (watched == root_ && event->type() == QEvent::Resize)
        apply();
    return QObject::eventFilter(watched, event);
}

void ScreenScaler::apply()
{
    if (design_.isEmpty())
        return;
    // The smaller ratio keeps the whole layout visible: e.g. a 320x480 design in a 640x720 window
    // gives min(2, 1.5) = 1.5.
    const double s = std::min(double(root_->width()) / design_.width(), double(root_->height()) / design_.height());
    if (s <= 0)
        return;
    // previous is the scale the widgets show now; it turns a first-seen geometry or font back into
    // design units.
    const double previous = scale_;
    scale_ = s;
    root_->setProperty(kScaleProperty, s);
    QList<QWidget*> widgets;
    widgets.append(root_);
    // findChildren returns every descendant. A widget is skipped when it, or any ancestor below
    // root, carries the scale property, meaning it belongs to a nested scaled screen.
    for (QWidget* w : root_->findChildren<QWidget*>()) {
        // A screen presented inside this one scales itself.
        bool own = true;
        for (QWidget* p = w; p && p != root_; p = p->parentWidget())
            own = own && !p->property(kScaleProperty).isValid();
        if (own)
            widgets.append(w);
    }
    for (QWidget* w : widgets) {
        // First sight: what the layout (or the code that made it) gave, at the scale then in force.
        if (!w->property(kFontProperty).isValid() && (w == root_ || w->testAttribute(Qt::WA_SetFont))) {
            QFont f = w->font();
            // Example: a 15-pixel font first seen at scale 1.5 is stored as 10 pixels. Pixel sizes
            // are rounded and kept at least 1; a font with neither size set is stored unchanged.
            if (f.pointSizeF() > 0)
                f.setPointSizeF(f.pointSizeF() / previous);
            else if (f.pixelSize() > 0)
                f.setPixelSize(std::max(1, int(std::lround(f.pixelSize() / previous))));
            w->setProperty(kFontProperty, f);
        }
        // Widgets managed by their parent's QLayout get no stored geometry, so the layout keeps
        // placing them.
        const bool laidOut = w != root_ && w->parentWidget() && w->parentWidget()->layout();
        if (w != root_ && !laidOut && !w->property(kGeometryProperty).isValid()) {
            const QRect g = w->geometry();
            w->setProperty(kGeometryProperty, QRectF(g.x() / previous, g.y() / previous, g.width() / previous,
                                                     g.height() / previous));
        }
    }
    // Everything is set again from the stored design values, so repeated resizes never build up
    // rounding errors.
    for (QWidget* w : widgets) {
        const QVariant font = w->property(kFontProperty);
        if (font.isValid()) {
            QFont f = font.value<QFont>();
            if (f.pointSizeF() > 0)
                f.setPointSizeF(f.pointSizeF() * s);
            else if (f.pixelSize() > 0)
                f.setPixelSize(std::max(1, int(std::lround(f.pixelSize() * s))));
            w->setFont(f);
        }
        const QVariant geometry = w->property(kGeometryProperty);
        if (geometry.isValid())
            w->setGeometry(scaled(geometry.toRectF(), s));
        // Repaints each widget so that self-drawn controls pick up the new designScale.
        w->update();
    }
}

double designScale(const QWidget* w)
{
    // The nearest scaled ancestor, or w itself, decides, so a nested screen's own scale wins over
    // the outer one.
    for (const QWidget* p = w; p; p = p->parentWidget()) {
        const QVariant s = p->property(kScaleProperty);
        if (s.isValid())
            return s.toDouble();
    }
    return 1.0;
}

} // namespace ui
