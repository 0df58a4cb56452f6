// SPDX-License-Identifier: MIT
#include "ui/kit/Window.h"

#include "ui/kit/ViewController.h"

namespace ui {

Window::Window(const QSize& size)
{
    setFixedSize(size);
    setWindowTitle(QStringLiteral("noisebed"));
    setAttribute(Qt::WA_DeleteOnClose, false);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);
    setAutoFillBackground(true);
}

void Window::setRootViewController(ViewController* controller)
{
    root_ = controller;
    if (!controller)
        return;
    QWidget* content = controller->view();
    content->setParent(this);
    content->setGeometry(rect());
    content->show();
}

void Window::makeKeyAndVisible()
{
    show();
    raise();
    activateWindow();
}

} // namespace ui
