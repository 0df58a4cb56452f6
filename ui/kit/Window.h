// SPDX-License-Identifier: MIT
#pragma once
// The application's one window: tall and narrow, portrait, of a fixed size so
// the screens' layouts are never stretched. Its root screen's view fills it; screens
// presented over the root are laid over that view inside the same window.
#include <QSize>
#include <QWidget>

namespace ui {

class ViewController;

class Window : public QWidget {
    Q_OBJECT
public:
    // The size every layout is drawn for, in points.
    static QSize designSize() { return QSize(360, 640); }

    explicit Window(const QSize& size = designSize());

    // Not owned; its view becomes the window's content.
    void setRootViewController(ViewController* controller);
    ViewController* rootViewController() const { return root_; }
    void makeKeyAndVisible();

private:
    ViewController* root_ = nullptr;
};

} // namespace ui
