// SPDX-License-Identifier: MIT
#pragma once
// The balance slider: a float value from -1 to 1 carried by an integer QSlider
// of -100..100, drawn with bitmap artwork (a thumb, and a track whose left part
// keeps a fixed left cap and whose right part keeps a fixed right cap, the rest
// tiled). Only the user's moves send the value-changed action; setting the value
// from code is silent, so a screen can show a stored value without writing it back.
#include <QMargins>
#include <QPixmap>
#include <QSlider>

namespace ui {

class Slider : public QSlider {
    Q_OBJECT
public:
    explicit Slider(QWidget* parent = nullptr);

    float value() const;
    // Shows v (clamped to the slider's range) without sending the action.
    void setValue(float v);

    // States as the button states: 0 normal, 1 highlighted (while dragged).
    void setThumbImage(const QPixmap& image, int state);
    // caps: the parts of the image (in points) kept unstretched; the rest is tiled.
    void setMinimumTrackImage(const QPixmap& image, const QMargins& caps);
    void setMaximumTrackImage(const QPixmap& image, const QMargins& caps);
    const QPixmap& thumbImage(int state) const { return state == 1 ? thumbHighlighted_ : thumbNormal_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QSizeF thumbSize() const;
    double thumbCentreX() const;
    int intValueAt(double x) const;
    void drawTrack(QPainter& p, const QPixmap& image, const QMargins& caps, const QRectF& target) const;

    QPixmap thumbNormal_, thumbHighlighted_, minTrack_, maxTrack_;
    QMargins minCaps_, maxCaps_;
    bool dragging_ = false;
    double grabOffset_ = 0.0;
};

} // namespace ui
