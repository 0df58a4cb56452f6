// SPDX-License-Identifier: MIT
#pragma once
// A text button of a screen's top bar (the records browser's "Edit" and cancel
// controls, the "Undo" of its Trash bar): a title and a tint colour that colours
// the title, on a dark key. The keyboard reaches it with Tab; Enter and Space
// press it, and an amber ring shows it has the focus.
#include <QColor>
#include <QToolButton>

namespace ui {

class BarButtonItem : public QToolButton {
    Q_OBJECT
    Q_PROPERTY(QColor tintColor READ tintColor WRITE setTintColor)
public:
    explicit BarButtonItem(QWidget* parent = nullptr);

    void setTitle(const QString& title) { setText(title); }
    QString title() const { return text(); }
    void setTintColor(const QColor& color);
    QColor tintColor() const { return tint_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QColor tint_;
};

} // namespace ui
