// SPDX-License-Identifier: MIT
#pragma once
// The picture of one night in the NIGHT view, drawn as `noisebed detect
// --timeline` draws a night: the loudest level of each stretch filled, the
// detector's floor as a line, a grid of decibels and a clock axis from the
// night's start; each take is a mark above the plot and a band over it.
//
// The takes are what the user acts on: Left/Right (Home/End) move between
// them in the order of the night, the mouse hovers them, Enter, Space or a
// click activates one (takeActivated), and the current one is lit with the
// focus ring. For screen readers the picture is a list whose items are the
// marks, each named like "take at 02:14, 12 seconds, peak -8 dB".
//
// The columns of the picture are worked out once per night and width, so
// painting costs the same for a night of an hour or of a week. Colours follow
// ui::ColorScheme. Main thread only; it owns a copy of the night.
#include "recorder/NightData.h"

#include <QDateTime>
#include <QString>
#include <QWidget>

#include <vector>

class NightTimeline : public QWidget {
    Q_OBJECT
public:
    explicit NightTimeline(QWidget* parent = nullptr);

    // Shows a night; its takes are put in the order of the night. No take is current until one is chosen.
    void setNight(const NightData& night);
    const NightData& night() const { return night_; }
    // Takes whose files are gone from the recordings: drawn hollow, named so, never activated.
    void setMissing(std::vector<bool> missing);
    bool isMissing(int take) const;

    int takeCount() const { return int(night_.takes.size()); }
    int currentTake() const { return current_; }
    void setCurrentTake(int take);
    // What a screen reader says of a take: "take at 02:14, 12 seconds, peak -8 dB".
    QString takeName(int take) const;
    // What the view shows of it: "02:14:05 · 12 s · peak -8 dB".
    QString takeDetails(int take) const;
    // The take's mark, in the widget's coordinates.
    QRectF markRect(int take) const;
    // The take whose mark is nearest to x within reach, or -1.
    int takeAt(const QPointF& point) const;
    // Local time of a moment of the night, in seconds from its start.
    QDateTime timeAt(double seconds) const;
    // Asks for the take to be played (takeActivated), unless it is gone from the recordings.
    void activateTake(int take);
    // Rises with every new night, for the accessible list to know its marks are new.
    int revision() const { return revision_; }

    QSize sizeHint() const override { return {360, 300}; }

signals:
    void currentTakeChanged(int take);
    // The mouse is over a take's mark (or -1: over none).
    void takeHovered(int take);
    void takeActivated(int take);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    bool event(QEvent* event) override;

private:
    QRectF plotRect() const;
    double xAt(double seconds) const;
    void buildColumns();

    NightData night_;
    std::vector<bool> missing_;
    double span_ = 1.0;
    int current_ = -1;
    int hovered_ = -1;
    int revision_ = 0;
    // Per pixel column of the plot: the loudest level and the last floor, or no value (a gap).
    std::vector<float> peaks_;
    std::vector<float> floors_;
    int columnsFor_ = -1;
};
