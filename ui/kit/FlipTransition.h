// SPDX-License-Identifier: MIT
#pragma once
// The horizontal flip between two screens: a snapshot of the leaving screen
// turns about the vertical axis until it is edge-on, then the arriving screen
// turns in from edge-on. It is drawn by an overlay over the host while the real
// widgets already sit in their final places underneath, so nothing depends on
// the animation having finished; the overlay removes itself at the end.
#include <QPixmap>
#include <QWidget>

namespace ui {

class FlipTransition : public QWidget {
    Q_OBJECT
    Q_PROPERTY(double progress READ progress WRITE setProgress)
public:
    static constexpr int kDurationMs = 400;

    // Starts a flip over host from `from` to `to`; reverse turns the other way (dismissal).
    static FlipTransition* run(QWidget* host, const QPixmap& from, const QPixmap& to, bool reverse);

    double progress() const { return progress_; }
    void setProgress(double p);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    FlipTransition(QWidget* host, const QPixmap& from, const QPixmap& to, bool reverse);
    QPixmap from_, to_;
    bool reverse_;
    double progress_ = 0.0;
};

} // namespace ui
