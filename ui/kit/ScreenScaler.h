// SPDX-License-Identifier: MIT
#pragma once
// Makes a screen scale with its window. The layouts place every control at a
// fixed geometry in points on a screen of fixed size; the scaler remembers each
// control's layout geometry and font the first time it sees it, and whenever
// the screen's root widget is resized, puts every control at that geometry and
// font size times the screen's scale (the smaller of the width and height
// ratios, so nothing is cut off). Controls that draw their own artwork ask
// designScale() for the factor to draw at. Controls inside a QLayout are left to
// it, fonts apart.
//
// Owned by the root widget it watches; main thread.
#include <QObject>
#include <QSize>

class QWidget;

namespace ui {

class ScreenScaler : public QObject {
    Q_OBJECT
public:
    // Watches root, whose layout size is designSize.
    ScreenScaler(QWidget* root, const QSize& designSize);

    double scale() const { return scale_; }
    // Puts every control at its layout geometry times the current scale.
    void apply();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* root_;
    QSize design_;
    double scale_ = 1.0;
};

// The factor the screen holding w is drawn at now: 1.0 at its layout size, and
// for a widget outside any scaled screen.
double designScale(const QWidget* w);

} // namespace ui
