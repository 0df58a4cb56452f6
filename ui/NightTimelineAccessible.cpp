// SPDX-License-Identifier: MIT
#include "ui/NightTimelineAccessible.h"

#include "ui/NightMarkAccessible.h"
#include "ui/NightTimeline.h"

namespace {

QAccessibleInterface* factory(const QString& className, QObject* object)
{
    // The toolkit calls the factory for many objects; any object that is not a NightTimeline
    // widget gets nullptr and keeps its default interface.
    if (className == QLatin1String("NightTimeline") && object && object->isWidgetType())
        return new NightTimelineAccessible(static_cast<NightTimeline*>(object));
    return nullptr;
}

} // namespace

// The List role makes screen readers present the marks as list items.
NightTimelineAccessible::NightTimelineAccessible(NightTimeline* timeline)
    : QAccessibleWidget(timeline, QAccessible::List)
{
}

NightTimelineAccessible::~NightTimelineAccessible()
{
    // The marks are registered in the accessibility cache, so they are deleted through it, by
    // their ids.
    dropMarks();
}

void NightTimelineAccessible::install()
{
    // The static flag keeps the factory installed once, however many timelines are made.
    static bool installed = false;
    if (!installed)
        QAccessible::installFactory(factory);
    installed = true;
}

NightTimeline* NightTimelineAccessible::timeline() const
{
    return static_cast<NightTimeline*>(widget());
}

void NightTimelineAccessible::dropMarks() const
{
    for (QAccessibleInterface* mark : marks_)
        if (mark)
            QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(mark));
    marks_.clear();
}

int NightTimelineAccessible::childCount() const
{
    return timeline()->takeCount();
}

QAccessibleInterface* NightTimelineAccessible::child(int index) const
{
    NightTimeline* t = timeline();
    // After setNight, the marks made for the old takes are dropped before an index of the new
    // night is served.
    if (revision_ != t->revision()) {
        dropMarks();
        revision_ = t->revision();
    }
    if (index < 0 || index >= t->takeCount())
        return nullptr;
    if (marks_.size() < size_t(t->takeCount()))
        marks_.resize(size_t(t->takeCount()), nullptr);
    QAccessibleInterface*& mark = marks_[size_t(index)];
    if (!mark) {
        mark = new NightMarkAccessible(t, index);
        QAccessible::registerAccessibleInterface(mark); // the cache owns it from here; dropMarks() deletes it
    }
    return mark;
}

int NightTimelineAccessible::indexOfChild(const QAccessibleInterface* child) const
{
    const auto it = std::find(marks_.begin(), marks_.end(), child);
    return it == marks_.end() ? -1 : int(it - marks_.begin());
}

QAccessibleInterface* NightTimelineAccessible::focusChild() const
{
    const int current = timeline()->currentTake();
    // A focused item is reported only while the widget itself has focus.
    return timeline()->hasFocus() && current >= 0 ? child(current) : nullptr;
}

QAccessibleInterface* NightTimelineAccessible::childAt(int x, int y) const
{
    // x and y arrive in screen coordinates, while takeAt works in the widget's own.
    const int take = timeline()->takeAt(timeline()->mapFromGlobal(QPoint(x, y)));
    return take >= 0 ? child(take) : nullptr;
}
