// SPDX-License-Identifier: MIT
#include "ui/kit/ViewController.h"

#include "ui/kit/FlipTransition.h"
#include "ui/kit/LayoutLoader.h"
#include "ui/kit/ScreenScaler.h"

#include <QApplication>

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QMetaMethod>

namespace ui {

namespace {
// Process-wide switch read when presenting and dismissing; while it is false no snapshot is
// grabbed, so no flip runs and screens change at once.
bool gAnimations = true;
} // namespace

void ViewController::setAnimationsEnabled(bool enabled)
{
    gAnimations = enabled;
}

bool ViewController::animationsEnabled()
{
    return gAnimations;
}

ViewController::ViewController(const QString& nibName) : nibName_(nibName) {}

ViewController::~ViewController()
{
    // The presented controller is destroyed first, and its destructor deletes its own view before
    // this one goes.
    presented_.reset();
    // view_ is a QPointer, so if a parent already deleted the widget, data() is null and the
    // delete does nothing.
    delete view_.data();
}

std::string ViewController::layoutLabel() const
{
    return "layout " + nibName_.toStdString() + ".ui";
}

QWidget* ViewController::view()
{
    if (view_)
        return view_;
    // The unique_ptr frees the half-built tree if loadOutlets or connectActions throws a
    // LayoutError; view_ then stays null and the next call loads again.
    std::unique_ptr<QWidget> root(LayoutLoader::loadLayout(
        nibName_, nullptr, [this](const QString& className, QWidget* parent) { return createOwnWidget(className, parent); }));
    // The layout's own size is the size its points are drawn at; the screen scales from there.
    new ScreenScaler(root.get(), root->size());
    loadOutlets(root.get());
    connectActions(root.get());
    // view_ is set only after outlets and actions succeed, so viewDidLoad runs once per successful
    // load.
    view_ = root.release();
    viewDidLoad();
    return view_;
}

void ViewController::unloadView()
{
    if (!view_)
        return;
    viewDidUnload();
    clearOutlets();
    // Deleting the widget nulls the QPointer, so isViewLoaded() turns false and the next view()
    // call rebuilds from the layout.
    delete view_.data();
}

QWidget* ViewController::createOwnWidget(const QString&, QWidget*)
{
    return nullptr;
}

bool ViewController::shouldAutorotateToInterfaceOrientation(int orientation) const
{
    // Only upright portrait (1) is accepted; LandscapeLeft (3), for example, gives false.
    return orientation == Portrait;
}

void ViewController::connectActions(QWidget* root)
{
    QList<QWidget*> widgets = root->findChildren<QWidget*>();
    // The root is added because findChildren returns only descendants, and the root may carry an
    // action too.
    widgets.prepend(root);
    QStringList connected;
    for (QWidget* w : widgets) {
        const QVariant action = w->property("action");
        if (!action.isValid())
            continue;
        const QString name = action.toString();
        // For example, "toggleButtonTouchUp" becomes "toggleButtonTouchUp(QObject*)", which is
        // looked up among this controller's slots.
        const QByteArray signature = QMetaObject::normalizedSignature((name + "(QObject*)").toLatin1().constData());
        const int index = metaObject()->indexOfSlot(signature.constData());
        if (index < 0)
            throw LayoutError(layoutLabel() + ": control '" + w->objectName().toStdString() + "' names action '" +
                              name.toStdString() + "', which " + metaObject()->className() + " does not have");
        const QMetaMethod slot = metaObject()->method(index);
        auto fire = [this, slot, w] { slot.invoke(this, Qt::DirectConnection, Q_ARG(QObject*, w)); };
        // Buttons fire on clicked and sliders on valueChanged; any other widget type naming an
        // action is a LayoutError.
        if (auto* button = qobject_cast<QAbstractButton*>(w))
            connect(button, &QAbstractButton::clicked, this, fire);
        else if (auto* slider = qobject_cast<QAbstractSlider*>(w))
            connect(slider, &QAbstractSlider::valueChanged, this, fire);
        else
            throw LayoutError(layoutLabel() + ": control '" + w->objectName().toStdString() + "' (" +
                              w->metaObject()->className() + ") cannot send action '" + name.toStdString() + "'");
        connected << name;
    }
    // Required actions are checked only after every control is connected; a name sent by several
    // controls counts once.
    for (const QString& needed : requiredActions()) {
        if (!connected.contains(needed))
            throw LayoutError(layoutLabel() + ": no control sends action '" + needed.toStdString() + "'");
    }
}

void ViewController::presentViewController(std::unique_ptr<ViewController> controller, bool animated)
{
    if (!controller)
        return;
    // A screen already shown is removed at once, without animation, before the new one is shown.
    if (presented_)
        dismissPresented(false);
    QWidget* mine = view();
    QWidget* host = mine->parentWidget() ? mine->parentWidget() : mine;
    // The snapshot is taken before the new view is added, so it shows the old screen; it stays
    // null when not animating or when the host is hidden.
    const QPixmap before = (animated && gAnimations && host->isVisible()) ? host->grab() : QPixmap();

    QWidget* theirs = controller->view(); // a broken layout throws before anything changes here
    presented_ = std::move(controller);
    presented_->presenting_ = this;
    QWidget* focused = QApplication::focusWidget();
    focusBeforePresenting_ = (focused && mine->isAncestorOf(focused)) ? focused : nullptr;
    theirs->setParent(host);
    // Laid into the parent, the new view covers mine's geometry; when mine is the host, it fills
    // mine's own rect.
    theirs->setGeometry(host == mine ? mine->rect() : mine->geometry());
    theirs->show();
    theirs->raise();
    // A covered screen is hidden, so Tab never takes the focus to a control the user cannot see.
    if (host != mine)
        mine->hide();
    theirs->setFocus();
    // Only FlipHorizontal animates; CoverVertical appears without a transition.
    if (!before.isNull() && presented_->modalTransitionStyle() == ModalTransitionStyle::FlipHorizontal)
        FlipTransition::run(host, before, theirs->grab(), false);
}

void ViewController::dismissViewControllerAnimated(bool animated)
{
    // A screen that presents another dismisses that one first; a screen with neither role does
    // nothing.
    if (presented_)
        dismissPresented(animated);
    else if (presenting_)
        presenting_->dismissPresented(animated);
}

void ViewController::dismissPresented(bool animated)
{
    if (!presented_)
        return;
    // presented_ is emptied before any widget work, so the leaving screen cannot be dismissed
    // twice.
    ViewController* leaving = presented_.release();
    leaving->presenting_ = nullptr;
    QWidget* theirs = leaving->view_;
    QPixmap before;
    if (theirs && animated && gAnimations && theirs->isVisible() &&
        leaving->modalTransitionStyle() == ModalTransitionStyle::FlipHorizontal)
        before = theirs->grab();
    // This view was hidden while covered, so it is shown again before the reverse flip grabs it.
    if (view_)
        view_->show();
    if (theirs)
        theirs->hide();
    if (!before.isNull() && view_) {
        QWidget* host = view_->parentWidget() ? view_->parentWidget() : view_.data();
        FlipTransition::run(host, before, view_->grab(), true);
    }
    // The focus goes back to the control that opened the screen, as a dialog's does.
    if (focusBeforePresenting_ && focusBeforePresenting_->isVisible())
        focusBeforePresenting_->setFocus(Qt::OtherFocusReason);
    else if (view_)
        view_->setFocus();
    // Cleared so that a later dismissal does not restore a stale control.
    focusBeforePresenting_ = nullptr;
    // Usually one of the leaving screen's own controls is still inside its click.
    leaving->deleteLater();
}

} // namespace ui
