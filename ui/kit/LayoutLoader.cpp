// SPDX-License-Identifier: MIT
#include "ui/kit/LayoutLoader.h"

#include "platform/Services.h"
#include "ui/kit/BarButtonItem.h"
#include "ui/kit/ImageView.h"
#include "ui/kit/LayoutError.h"
#include "ui/kit/Slider.h"
#include "ui/kit/TableView.h"

#include <QFile>

namespace ui {

LayoutLoader::LayoutLoader(WidgetFactory ownWidgets, QObject* parent)
    : QUiLoader(parent), ownWidgets_(std::move(ownWidgets))
{
}

QWidget* LayoutLoader::createWidget(const QString& className, QWidget* parent, const QString& name)
{
    // The screen's factory is asked first, so it can supply its own widget even for a class name
    // the kit also knows.
    QWidget* widget = ownWidgets_ ? ownWidgets_(className, parent) : nullptr;
    if (!widget) {
        // The layout may name each kit class with or without its namespace. Any other name falls
        // to QUiLoader, whose result is returned without the renaming below.
        if (className == QLatin1String("ui::Slider") || className == QLatin1String("Slider"))
            widget = new Slider(parent);
        else if (className == QLatin1String("ui::ImageView") || className == QLatin1String("ImageView"))
            widget = new ImageView(parent);
        else if (className == QLatin1String("ui::BarButtonItem") || className == QLatin1String("BarButtonItem"))
            widget = new BarButtonItem(parent);
        else if (className == QLatin1String("ui::TableView") || className == QLatin1String("TableView"))
            widget = new TableView(parent);
        else
            return QUiLoader::createWidget(className, parent, name);
    }
    // The layout's object name is set on every widget made by the factory or the kit branch.
    widget->setObjectName(name);
    return widget;
}

QWidget* LayoutLoader::loadLayout(const QString& name, QWidget* parent, WidgetFactory ownWidgets)
{
    const QString file = name + QLatin1String(".ui");
    const platform::Services& s = platform::services();
    const std::string path = s.resources->pathForResource(file.toStdString());
    QFile in(QString::fromStdString(path));
    // A missing resource and a file that cannot be opened both throw the same "not found"
    // LayoutError naming the file.
    if (path.empty() || !in.open(QIODevice::ReadOnly))
        throw LayoutError("layout " + file.toStdString() + " not found in the resources folder");
    // A fresh loader is made for each call with this screen's factory and destroyed on return; the
    // widget tree survives it, parented to parent when one is given.
    LayoutLoader loader(std::move(ownWidgets));
    QWidget* root = loader.load(&in, parent);
    // A parse failure returns null, and the loader's error text is carried into the exception.
    if (!root)
        throw LayoutError("layout " + file.toStdString() + " could not be read: " + loader.errorString().toStdString());
    return root;
}

} // namespace ui
