// SPDX-License-Identifier: MIT
#pragma once
// The NIGHT view: what LISTEN (or `noisebed detect --night`) heard in a night,
// the morning after. It shows the newest night first, drawn by NightTimeline
// (level, floor, a clock axis, a mark per take), with a line on the night
// above it and the details of the take under the pointer or the keyboard
// below; Earlier and Later step through the nights kept. A take that is
// activated (Enter, Space, a click) becomes the current recording and plays,
// through the media manager like the PLAYBACK key; a take whose file has left
// the recordings is shown hollow and does not play. Back (or Escape) closes it.
//
// It is shown over the main screen (the N key) or over the records browser
// (its Night button). The nights' files are outside input: one that cannot be
// read is named with its reason and skipped over, never a crash. Its ground
// and text follow ui::ColorScheme; the bars keep their dark look. Main thread only.
#include "ui/NightTimeline.h"
#include "ui/kit/BarButtonItem.h"
#include "ui/kit/ViewController.h"

#include <string>
#include <vector>

class QLabel;

class HXNightViewController : public ui::ViewController {
    Q_OBJECT
public:
    // nights: the nights' files, newest first (NightStore::list() by default).
    explicit HXNightViewController(const QString& nibName);
    HXNightViewController(const QString& nibName, std::vector<std::string> nights);

    void viewDidLoad() override;
    bool shouldAutorotateToInterfaceOrientation(int orientation) const override;

    const std::vector<std::string>& nights() const { return nights_; }
    int nightIndex() const { return index_; }
    // Shows the night at index of nights(); false (with the reason shown) when it cannot be read.
    bool showNight(int index);

    NightTimeline* timeline() const { return timeline_; }
    QLabel* labelNight() const { return labelNight_; }
    QLabel* labelTake() const { return labelTake_; }
    ui::BarButtonItem* buttonEarlier() const { return tbEarlier_; }
    ui::BarButtonItem* buttonLater() const { return tbLater_; }

public slots:
    void tbBackClicked(QObject* sender);
    void tbEarlierClicked(QObject* sender);
    void tbLaterClicked(QObject* sender);
    // Makes the take the current recording and plays it.
    void playTake(int take);

protected:
    void loadOutlets(QWidget* root) override;
    void clearOutlets() override;
    QStringList requiredActions() const override;
    QWidget* createOwnWidget(const QString& className, QWidget* parent) override;

private:
    void applyColorScheme();
    void showTakeDetails(int take);
    void updateSteps();

    std::vector<std::string> nights_;
    int index_ = -1;
    // Not owned: the view owns its widgets.
    NightTimeline* timeline_ = nullptr;
    QLabel* labelNight_ = nullptr;
    QLabel* labelTake_ = nullptr;
    ui::BarButtonItem* tbEarlier_ = nullptr;
    ui::BarButtonItem* tbLater_ = nullptr;
};
