// SPDX-License-Identifier: MIT
#include "ui/kit/BarButtonItem.h"

namespace ui {

BarButtonItem::BarButtonItem(QWidget* parent) : QToolButton(parent)
{
    setAutoRaise(true);
    setCursor(Qt::PointingHandCursor);
    setTintColor(QColor::fromRgbF(0.9f, 0.9f, 0.9f));
}

void BarButtonItem::setTintColor(const QColor& color)
{
    tint_ = color;
    setStyleSheet(QStringLiteral("QToolButton { color: %1; font-weight: bold; font-size: 15px;"
                                 " border: 1px solid rgba(255,255,255,40); border-radius: 5px;"
                                 " padding: 4px 10px; background: rgba(255,255,255,%2); }"
                                 "QToolButton:pressed { background: rgba(0,0,0,60); }")
                      .arg(color.name(QColor::HexArgb))
                      .arg(color.lightnessF() < 0.5 ? 150 : 20));
}

} // namespace ui
