// SPDX-License-Identifier: MIT
#include "ui/kit/BarButtonItem.h"

#include "ui/kit/FocusRing.h"
#include "ui/kit/ScreenScaler.h"

#include <QKeyEvent>
#include <QPainter>

namespace ui {

// Focus comes only from Tab, never from a click, so the ring that paintEvent draws appears only
// while the keyboard is in use.
BarButtonItem::BarButtonItem(QWidget* parent) : QToolButton(parent)
{
    setAutoRaise(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    // The size lives in the font, not in the style sheet, so that a scaled screen can scale it.
    QFont f = font();
    f.setBold(true);
    // A pixel size rather than a point size: ScreenScaler stores this font on first sight (setFont
    // marks it as set) and multiplies the pixel size by the screen's scale, e.g. 15 at scale 1.5
    // becomes 23 after rounding.
    f.setPixelSize(15);
    setFont(f);
    // Builds the style sheet from the start; before this call tint_ is an invalid colour.
    setTintColor(QColor::fromRgbF(0.9f, 0.9f, 0.9f));
}

void BarButtonItem::setTintColor(const QColor& color)
{
    tint_ = color;
    // Each call replaces the whole style sheet. A tint below mid lightness gets a brighter key
    // (alpha 150) so that dark text stays readable; a light tint gets alpha 20.
    setStyleSheet(QStringLiteral("QToolButton { color: %1; border: 1px solid rgba(255,255,255,40); border-radius: 5px;"
                                 " padding: 4px 10px; background: rgba(255,255,255,%2); }"
                                 "QToolButton:pressed { background: rgba(0,0,0,60); }")
                      .arg(color.name(QColor::HexArgb))
                      .arg(color.lightnessF() < 0.5 ? 150 : 20));
}

void BarButtonItem::keyPressEvent(QKeyEvent* event)
{
    // Only unmodified Return or Enter is handled here; modified Enter and every other key go to
    // QToolButton.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && event->modifiers() == Qt::NoModifier) {
        animateClick();
        event->accept();
        return;
    }
    QToolButton::keyPressEvent(event);
}

void BarButtonItem::paintEvent(QPaintEvent* event)
{
    QToolButton::paintEvent(event);
    // The ring is drawn over the style's own painting, with corners matching the 5-point border
    // radius at the screen's scale.
    if (hasFocus()) {
        QPainter p(this);
        drawFocusRing(p, rect(), 5 * designScale(this), designScale(this));
    }
}

} // namespace ui
