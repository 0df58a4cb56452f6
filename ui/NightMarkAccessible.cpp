// SPDX-License-Identifier: MIT
#include "ui/NightMarkAccessible.h"

#include "ui/NightTimeline.h"

#include <QWidget>

NightMarkAccessible::NightMarkAccessible(NightTimeline* timeline, int take) : timeline_(timeline), take_(take) {}

bool NightMarkAccessible::isValid() const
{
    // The mark is valid only while its timeline still exists and the take index is below the
    // timeline's take count.
    return timeline_ && take_ < timeline_->takeCount();
}

QWindow* NightMarkAccessible::window() const
{
    return timeline_ ? timeline_->window()->windowHandle() : nullptr;
}

QAccessibleInterface* NightMarkAccessible::parent() const
{
    return timeline_ ? QAccessible::queryAccessibleInterface(timeline_.data()) : nullptr;
}

QString NightMarkAccessible::text(QAccessible::Text t) const
{
    if (!isValid())
        return {};
    if (t == QAccessible::Name)
        return timeline_->takeName(take_);
    if (t == QAccessible::Description)
        return timeline_->isMissing(take_) ? QString() : QStringLiteral("Enter plays it");
    return {};
}

QRect NightMarkAccessible::rect() const
{
    if (!isValid())
        return {};
    // The mark's rectangle is rounded out to whole pixels in timeline coordinates, then moved to
    // screen coordinates.
    const QRect local = timeline_->markRect(take_).toAlignedRect();
    return QRect(timeline_->mapToGlobal(local.topLeft()), local.size());
}

QAccessible::State NightMarkAccessible::state() const
{
    QAccessible::State s;
    if (!isValid()) {
        s.invalid = true;
        return s;
    }
    s.focusable = true;
    s.selectable = true;
    // Selected follows the timeline's current take. Focused also requires the timeline itself to
    // have keyboard focus, and a missing take reads as disabled.
    const bool current = timeline_->currentTake() == take_;
    s.selected = current;
    s.focused = current && timeline_->hasFocus();
    s.disabled = timeline_->isMissing(take_);
    return s;
}

void* NightMarkAccessible::interface_cast(QAccessible::InterfaceType type)
{
    // The action interface is the only extra interface this mark offers.
    return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
}

QStringList NightMarkAccessible::actionNames() const
{
    return {pressAction()};
}

void NightMarkAccessible::doAction(const QString& actionName)
{
    if (!isValid() || actionName != pressAction())
        return;
    // Pressing first makes the take current, then activates it, the same as the Return binding
    // below.
    timeline_->setCurrentTake(take_);
    timeline_->activateTake(take_);
}

QStringList NightMarkAccessible::keyBindingsForAction(const QString& actionName) const
{
    return actionName == pressAction() ? QStringList {QStringLiteral("Return")} : QStringList {};
}
