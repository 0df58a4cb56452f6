// SPDX-License-Identifier: MIT
#pragma once
// One take's mark in the NIGHT view's picture, as a screen reader finds it: a
// list item named like "take at 02:14, 12 seconds, peak -8 dB", selected and
// focused while it is the current take, whose press action plays it. It has
// no object of its own; it asks the picture. Owned by the picture's accessible
// list (NightTimelineAccessible); main thread only.
#include <QAccessibleInterface>
#include <QPointer>

class NightTimeline;

class NightMarkAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    NightMarkAccessible(NightTimeline* timeline, int take);

    bool isValid() const override;
    QObject* object() const override { return nullptr; }
    QWindow* window() const override;
    QAccessibleInterface* parent() const override;
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override;
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override;
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QAccessible::State state() const override;
    void* interface_cast(QAccessible::InterfaceType type) override;

    // QAccessibleActionInterface
    QStringList actionNames() const override;
    void doAction(const QString& actionName) override;
    QStringList keyBindingsForAction(const QString& actionName) const override;

private:
    QPointer<NightTimeline> timeline_;
    int take_;
};
