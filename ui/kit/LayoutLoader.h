// SPDX-License-Identifier: MIT
#pragma once
// Builds a screen's widgets from its Qt Designer layout ("HXViewController.ui"
// in the resources folder), knowing the kit's own control classes so the layout
// can name them. Control classes of the program's own that the kit does not
// know (the screens' hardware-style button) come from the factory the screen
// passes in, so the kit stays below the screens. Throws LayoutError when the
// file is missing or broken.
#include <QString>
#include <QUiLoader>

#include <functional>

namespace ui {

class LayoutLoader : public QUiLoader {
    Q_OBJECT
public:
    // A new widget of className under parent, or null when the factory does not know the class.
    using WidgetFactory = std::function<QWidget*(const QString& className, QWidget* parent)>;

    explicit LayoutLoader(WidgetFactory ownWidgets = {}, QObject* parent = nullptr);
    QWidget* createWidget(const QString& className, QWidget* parent = nullptr,
                          const QString& name = QString()) override;

    // The widget tree of the layout named name (without ".ui").
    static QWidget* loadLayout(const QString& name, QWidget* parent = nullptr, WidgetFactory ownWidgets = {});

private:
    WidgetFactory ownWidgets_;
};

} // namespace ui
