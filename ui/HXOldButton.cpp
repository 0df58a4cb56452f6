// SPDX-License-Identifier: MIT
#include "ui/HXOldButton.h"

#include "ui/kit/FocusRing.h"
#include "ui/kit/ImageView.h"
#include "ui/kit/Images.h"
#include "ui/kit/ScreenScaler.h"

#include <QAccessible>
#include <QEvent>
#include <QKeyEvent>
#include <QPainter>

HXOldButton::HXOldButton(QWidget* parent) : QPushButton(parent)
{
    // Tab focus only: the key can be reached with Tab, but a mouse click does not take the focus.
    // The nice look is then set once, at construction.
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
    // The normal and the disabled state get the same light-grey title. Highlighted gets no colour
    // of its own, so titleColorForState falls back to this normal colour while the key is down.
    const QColor title = QColor::fromRgbF(0.9f, 0.9f, 0.9f, 1.0f);
    setTitleColor(title, Normal);
    setTitleColor(title, Disabled);
    setTitleShadowColor(Qt::black);
    setTitleShadowOffset(QPointF(1.0, 1.0));
}

void HXOldButton::setInactiveLook()
{
    // This is the reverse of the nice look: a near-black title with a white shadow. It replaces
    // the normal and disabled colours and the shadow, with the same one-point offset.
    const QColor title = QColor::fromRgbF(0.1f, 0.1f, 0.1f, 1.0f);
    setTitleColor(title, Normal);
    setTitleColor(title, Disabled);
    setTitleShadowColor(Qt::white);
    setTitleShadowOffset(QPointF(1.0, 1.0));
}

void HXOldButton::setActive(bool active)
{
    // Only the enabled flag changes. changeEvent then sees the EnabledChange and calls syncText,
    // so the button's own text follows whichever title the new state shows.
    setEnabled(active);
}

void HXOldButton::setTitlesForDefStates(const QString& title)
{
    setTitle(title, Normal);
    setTitle(title, Disabled);
}

void HXOldButton::setTitle(const QString& title, State state)
{
    // syncText runs after every store, so QPushButton::text() always matches the title the current
    // state shows, even when the title of another state was changed.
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
    // This is a chain of fallbacks: the state's own title, else the Normal title, else the plain
    // QPushButton text. For example, a Highlighted lookup with only a Normal title set returns
    // that Normal title.
    if (titles_.contains(state))
        return titles_.value(state);
    return titles_.value(Normal, QPushButton::text());
}

QColor HXOldButton::titleColorForState(State state) const
{
    if (titleColors_.contains(state))
        return titleColors_.value(state);
    // Colours fall back the same way, and end at the palette's button-text colour when no Normal
    // colour is stored either.
    return titleColors_.value(Normal, palette().buttonText().color());
}

HXOldButton::State HXOldButton::currentState() const
{
    // Disabled is checked first, so a disabled key never reads as Highlighted, even while it is
    // down.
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
    // The name is kept for the backgroundImage property to read back. The pixmap is loaded once
    // here, not on every paint. A null pixmap makes paintEvent draw a plain rounded key instead.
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
    // The size is in device-independent pixels, so high-density artwork does not double the key's
    // size in the layout.
    if (!background_.isNull())
        return background_.deviceIndependentSize().toSize();
    return QPushButton::sizeHint();
}

// Keeps QAbstractButton's own text (read by accessibility and key mnemonics) on the title shown now.
void HXOldButton::syncText()
{
    const QString shown = currentTitle();
    if (QPushButton::text() != shown) {
        QPushButton::setText(shown);
        // The accessible name follows the text; tell a listening screen reader it changed.
        QAccessibleEvent changed(this, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&changed);
    }
    update();
}

void HXOldButton::changeEvent(QEvent* event)
{
    QPushButton::changeEvent(event);
    // The base handler runs first. An enable or disable can change currentState, and so which
    // title should be shown.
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
    // The pressed artwork is used only while the key is down and that artwork loaded. Otherwise
    // the normal background is used, in every state.
    const QPixmap& face = (state == Highlighted && !pressed_.isNull()) ? pressed_ : background_;
    if (!face.isNull()) {
        ui::drawImage(p, rect(), face);
    } else {
        p.setPen(QColor(20, 20, 20));
        p.setBrush(state == Highlighted ? QColor(45, 45, 48) : QColor(70, 70, 74));
        // The half-pixel inset keeps the one-pixel outline inside the widget's rectangle, so its
        // edges are not clipped.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    }
    const QString title = titleForState(state);
    // While the key is down, its title moves one pixel lower with it.
    const QRectF box = QRectF(rect()).translated(0, state == Highlighted ? 1 : 0);
    p.setFont(font());
    p.setPen(shadowColor_);
    // The shadow is drawn first, at shadowOffset_, so the title in its own colour lies on top of
    // it.
    p.drawText(box.translated(shadowOffset_), Qt::AlignCenter, title);
    p.setPen(titleColorForState(state));
    p.drawText(box, Qt::AlignCenter, title);
    if (hasFocus()) {
        // Opacity goes back to full so that the focus ring is never drawn at the disabled dimming.
        p.setOpacity(1.0);
        const double s = ui::designScale(this);
        ui::drawFocusRing(p, rect(), 8 * s, s);
    }
}

void HXOldButton::keyPressEvent(QKeyEvent* event)
{
    // Space already presses a push button; Enter does the same here, as on a dialog's buttons.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        if (isEnabled())
            animateClick();
        // The key event is accepted even on a disabled key, so Enter does not travel on to a
        // parent widget.
        event->accept();
        return;
    }
    QPushButton::keyPressEvent(event);
}

void HXOldButton::setLamp(ui::ImageView* lamp, const QString& litState, const QString& unlitState)
{
    if (lamp_)
        disconnect(lamp_, nullptr, this, nullptr);
    lamp_ = lamp;
    litState_ = litState;
    unlitState_ = unlitState;
    if (lamp_) {
        connect(lamp_, &ui::ImageView::imageNameChanged, this, [this] { syncState(); });
        // The lamp is read as the key's state, not as a picture of its own.
        lamp_->setAccessibleName(QString());
    }
    syncState();
}

bool HXOldButton::isLampLit() const
{
    // The lamp counts as lit only for that exact image name. Any other name, or no lamp at all,
    // reads as unlit.
    return lamp_ && lamp_->imageName() == QLatin1String("led_on.png");
}

QString HXOldButton::stateText() const
{
    if (!lamp_)
        return {};
    return isLampLit() ? litState_ : unlitState_;
}

void HXOldButton::syncState()
{
    const QString state = stateText();
    // Nothing is set when the description is unchanged. This saves an accessibility update on
    // every picture change that keeps the same state.
    if (accessibleDescription() == state)
        return;
    setAccessibleDescription(state);
}
