// SPDX-License-Identifier: MIT
#pragma once
// Builds a screen's widgets from its Qt Designer layout ("HXViewController.ui"
// in the resources folder), knowing this program's own control classes so the
// layout can name them. Throws LayoutError when the file is missing or broken.
#include <QString>
#include <QUiLoader>

namespace ui {

class LayoutLoader : public QUiLoader {
    Q_OBJECT
public:
    explicit LayoutLoader(QObject* parent = nullptr);
    QWidget* createWidget(const QString& className, QWidget* parent = nullptr,
                          const QString& name = QString()) override;

    // The widget tree of the layout named name (without ".ui").
    static QWidget* loadLayout(const QString& name, QWidget* parent = nullptr);
};

} // namespace ui
