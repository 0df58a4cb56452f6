// SPDX-License-Identifier: MIT
#pragma once
// The application's one window: tall and narrow, portrait. It can be resized;
// the screens keep their layout's aspect, scaled to the largest size that fits
// and centred on black. It opens at the layout's size, or smaller when the
// screen's free area is smaller, so the whole screen can always be reached. Its
// root screen's view fills the scaled area; screens presented over the root are
// laid over that view inside the same window. Screen readers hear it as a
// window (AT-SPI: a frame) named "noisebed".
#include <QSize>
#include <QWidget>

namespace ui {

class ViewController;

class Window : public QWidget {
    Q_OBJECT
public:
    // The size every layout is drawn for, in points.
    static QSize designSize() { return QSize(360, 640); }

    // size: the layouts' size in points (the scaled content keeps its aspect).
    explicit Window(const QSize& size = designSize());

    // Where the screens go inside a window of the given size: the largest rectangle of the layouts' aspect, centred.
    static QRect contentRect(const QSize& window, const QSize& design);
    // The size to open at within a free screen area: the design size, or less to fit, aspect kept.
    static QSize fittedSize(const QSize& design, const QSize& available);
    QRect contentRect() const { return contentRect(size(), design_); }

    // Not owned; its view becomes the window's content.
    void setRootViewController(ViewController* controller);
    ViewController* rootViewController() const { return root_; }
    void makeKeyAndVisible();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    ViewController* root_ = nullptr;
    QSize design_;
};

} // namespace ui
