// SPDX-License-Identifier: MIT
#include "ui/HXOldButton.h"

#include "ui/kit/Images.h"

#include <QEvent>
#include <QPainter>

HXOldButton::HXOldButton(QWidget* parent) : QPushButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    awakeFromNibOrInit();
}

void HXOldButton::awakeFromNibOrInit()
{
    setNiceLook();
}

void HXOldButton::setNiceLook()
{
    const QColor title = QColor::fromRgbF(0.9f, 0.9f, 0.9f, 1.0f);
    setTitleColor(title, Normal);
    setTitleColor(title, Disabled);
    setTitleShadowColor(Qt::black);
    setTitleShadowOffset(QPointF(1.0, 1.0));
}

void HXOldButton::setInactiveLook()
{
    const QColor title = QColor::fromRgbF(0.1f, 0.1f, 0.1f, 1.0f);
    setTitleColor(title, Normal);
    setTitleColor(title, Disabled);
    setTitleShadowColor(Qt::white);
    setTitleShadowOffset(QPointF(1.0, 1.0));
}

void HXOldButton::setActive(bool active)
{
    setEnabled(active);
}

void HXOldButton::setTitlesForDefStates(const QString& title)
{
    setTitle(title, Normal);
    setTitle(title, Disabled);
}

void HXOldButton::setTitle(const QString& title, State state)
{
    titles_[state] = title;
    syncText();
}

void HXOldButton::setTitleColor(const QColor& color, State state)
{
    titleColors_[state] = color;
    update();
}

QString HXOldButton::titleForState(State state) const
{
    if (titles_.contains(state))
        return titles_.value(state);
    return titles_.value(Normal, QPushButton::text());
}

QColor HXOldButton::titleColorForState(State state) const
{
    if (titleColors_.contains(state))
        return titleColors_.value(state);
    return titleColors_.value(Normal, palette().buttonText().color());
}

HXOldButton::State HXOldButton::currentState() const
{
    if (!isEnabled())
        return Disabled;
    if (isDown())
        return Highlighted;
    return Normal;
}

void HXOldButton::setTitleShadowColor(const QColor& color)
{
    shadowColor_ = color;
    update();
}

void HXOldButton::setTitleShadowOffset(const QPointF& offset)
{
    shadowOffset_ = offset;
    update();
}

void HXOldButton::setBackgroundImage(const QString& name)
{
    backgroundName_ = name;
    background_ = ui::imageNamed(name);
    update();
}

void HXOldButton::setPressedImage(const QString& name)
{
    pressedName_ = name;
    pressed_ = ui::imageNamed(name);
    update();
}

QSize HXOldButton::sizeHint() const
{
    if (!background_.isNull())
        return background_.deviceIndependentSize().toSize();
    return QPushButton::sizeHint();
}

// Keeps QAbstractButton's own text (read by accessibility and key mnemonics) on the title shown now.
void HXOldButton::syncText()
{
    const QString shown = currentTitle();
    if (QPushButton::text() != shown)
        QPushButton::setText(shown);
    update();
}

void HXOldButton::changeEvent(QEvent* event)
{
    QPushButton::changeEvent(event);
    if (event->type() == QEvent::EnabledChange)
        syncText();
}

void HXOldButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setRenderHint(QPainter::TextAntialiasing);
    const State state = currentState();
    // The platform's disabled rendering: the whole control dimmed, its title untouched.
    if (state == Disabled)
        p.setOpacity(0.45);
    const QPixmap& face = (state == Highlighted && !pressed_.isNull()) ? pressed_ : background_;
    if (!face.isNull()) {
        p.drawPixmap(rect(), face);
    } else {
        p.setPen(QColor(20, 20, 20));
        p.setBrush(state == Highlighted ? QColor(45, 45, 48) : QColor(70, 70, 74));
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    }
    const QString title = titleForState(state);
    const QRectF box = QRectF(rect()).translated(0, state == Highlighted ? 1 : 0);
    p.setFont(font());
    p.setPen(shadowColor_);
    p.drawText(box.translated(shadowOffset_), Qt::AlignCenter, title);
    p.setPen(titleColorForState(state));
    p.drawText(box, Qt::AlignCenter, title);
}
