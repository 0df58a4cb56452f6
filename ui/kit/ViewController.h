// SPDX-License-Identifier: MIT
#pragma once
// What every screen controller shares: its view is built from the layout named
// after it the first time it is needed, the screen finds its controls (outlets)
// by object name and its actions by name, and it can show another screen over
// itself with a horizontal flip and take it away again with the reverse flip.
//
// A control names its action in the layout with the dynamic property "action"
// (for example "toggleButtonTouchUp"); the controller must have a slot of that
// name taking the sending control (QObject*). Buttons send it on click (touch
// up inside), sliders when the user changes the value. A missing outlet, an
// unknown action or an action the screen needs but nothing sends is a
// LayoutError at the moment the view loads.
//
// A presented screen is owned by the screen that presented it, and is deleted
// (later, from the event loop, since it is usually its own button that asks to
// go) when it is dismissed.
#include "ui/kit/LayoutError.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <memory>

namespace ui {

enum class ModalTransitionStyle { CoverVertical = 0, FlipHorizontal = 1 };

// The four orientations a screen is asked about, by number (1 is upright portrait).
enum InterfaceOrientation { Portrait = 1, PortraitUpsideDown = 2, LandscapeLeft = 3, LandscapeRight = 4 };

class ViewController : public QObject {
    Q_OBJECT
public:
    explicit ViewController(const QString& nibName);
    ~ViewController() override;

    const QString& nibName() const { return nibName_; }

    // The screen's widget, loaded from the layout on first use.
    QWidget* view();
    bool isViewLoaded() const { return !view_.isNull(); }
    // Drops the view: viewDidUnload() first, then the widgets go.
    void unloadView();

    virtual void viewDidLoad() {}
    virtual void viewDidUnload() {}
    virtual void didReceiveMemoryWarning() {}
    virtual bool shouldAutorotateToInterfaceOrientation(int orientation) const;

    void setModalTransitionStyle(ModalTransitionStyle style) { transition_ = style; }
    ModalTransitionStyle modalTransitionStyle() const { return transition_; }

    // Shows controller over this screen and keeps it until it is dismissed.
    void presentViewController(std::unique_ptr<ViewController> controller, bool animated);
    // On a presented screen: asks its presenter to take it away. On a presenter:
    // takes away the screen it presents.
    void dismissViewControllerAnimated(bool animated);
    ViewController* presentedViewController() const { return presented_.get(); }
    ViewController* presentingViewController() const { return presenting_; }

    // Off for the screenshot tool and tests that want the final picture at once.
    static void setAnimationsEnabled(bool enabled);
    static bool animationsEnabled();

protected:
    // Called once the layout's widgets exist, before viewDidLoad(): fetch the outlets.
    virtual void loadOutlets(QWidget* root) = 0;
    // Actions that some control of the layout must send.
    virtual QStringList requiredActions() const { return {}; }
    virtual void clearOutlets() {}
    // A control class of the program's own that the screen's layout names and the
    // kit does not know: a new widget of it under parent, or null for any other class.
    virtual QWidget* createOwnWidget(const QString& className, QWidget* parent);

    // The layout's widget named name, of class T; LayoutError when there is none.
    template <typename T>
    T* outlet(QWidget* root, const char* name) const
    {
        QWidget* w = root->objectName() == QLatin1String(name) ? root : root->findChild<QWidget*>(QLatin1String(name));
        if (!w)
            throw LayoutError(layoutLabel() + ": outlet '" + name + "' is missing");
        T* typed = qobject_cast<T*>(w);
        if (!typed)
            throw LayoutError(layoutLabel() + ": outlet '" + name + "' is a " + w->metaObject()->className() +
                              ", not a " + T::staticMetaObject.className());
        return typed;
    }

private:
    std::string layoutLabel() const;
    void connectActions(QWidget* root);
    void dismissPresented(bool animated);

    QString nibName_;
    QPointer<QWidget> view_;
    ModalTransitionStyle transition_ = ModalTransitionStyle::CoverVertical;
    std::unique_ptr<ViewController> presented_;
    ViewController* presenting_ = nullptr;
    QPointer<QWidget> focusBeforePresenting_;
};

} // namespace ui
