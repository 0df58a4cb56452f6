// SPDX-License-Identifier: MIT
#include "ui/kit/Window.h"

#include "ui/kit/ViewController.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QGuiApplication>
#include <QResizeEvent>
#include <QScreen>

namespace ui {

namespace {

// A plain widget made a window is a "client" to the toolkit's accessibility,
// which AT-SPI calls a filler: screen readers then do not announce it as a
// window. Ours says it is one, which AT-SPI calls a frame.
QAccessibleInterface* windowAccessible(const QString& className, QObject* object)
{
    if (className == QLatin1String(Window::staticMetaObject.className()) && object && object->isWidgetType())
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Window);
    return nullptr;
}

} // namespace

QRect Window::contentRect(const QSize& window, const QSize& design)
{
    if (design.isEmpty() || window.isEmpty())
        return QRect(QPoint(0, 0), window);
    const QSize fitted = design.scaled(window, Qt::KeepAspectRatio);
    return QRect(QPoint((window.width() - fitted.width()) / 2, (window.height() - fitted.height()) / 2), fitted);
}

QSize Window::fittedSize(const QSize& design, const QSize& available)
{
    // Room for the window manager's title bar and a panel.
    const QSize room(available.width() - 16, available.height() - 64);
    if (room.isEmpty() || (design.width() <= room.width() && design.height() <= room.height()))
        return design;
    return design.scaled(room, Qt::KeepAspectRatio);
}

Window::Window(const QSize& size) : design_(size)
{
    static const bool accessibleAsWindow = [] {
        QAccessible::installFactory(windowAccessible);
        return true;
    }();
    (void)accessibleAsWindow;
    setMinimumSize(size / 4);
    resize(size);
    setWindowTitle(QStringLiteral("noisebed"));
    setAccessibleName(QStringLiteral("noisebed"));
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
    content->setGeometry(contentRect());
    content->show();
}

void Window::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Every screen shown here (the root and those presented over it) is a direct child.
    const QRect content = contentRect();
    for (QObject* child : children()) {
        auto* screen = qobject_cast<QWidget*>(child);
        if (screen && !screen->isWindow())
            screen->setGeometry(content);
    }
}

void Window::makeKeyAndVisible()
{
    if (!isVisible()) {
        const QScreen* on = screen() ? screen() : QGuiApplication::primaryScreen();
        if (on)
            resize(fittedSize(design_, on->availableGeometry().size()));
    }
    show();
    raise();
    activateWindow();
}

} // namespace ui
