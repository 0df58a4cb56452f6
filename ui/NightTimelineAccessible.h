// SPDX-License-Identifier: MIT
#pragma once
// What a screen reader finds of the NIGHT view's picture: a list whose items
// are the takes' marks (NightMarkAccessible), in the order of the night, the
// current take being the focused item. The items are made when first asked
// for and dropped when the picture shows another night. Made by the toolkit's
// accessibility cache through the factory install() puts in place, and owned
// by it; main thread only.
#include <QAccessibleWidget>

#include <vector>

class NightTimeline;

class NightTimelineAccessible : public QAccessibleWidget {
public:
    explicit NightTimelineAccessible(NightTimeline* timeline);
    ~NightTimelineAccessible() override;

    // Puts the factory in place, once per process.
    static void install();

    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* focusChild() const override;
    QAccessibleInterface* childAt(int x, int y) const override;

private:
    NightTimeline* timeline() const;
    void dropMarks() const;

    mutable std::vector<QAccessibleInterface*> marks_;
    mutable int revision_ = -1;
};
