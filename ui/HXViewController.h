// SPDX-License-Identifier: MIT
#pragma once
// The main screen, the hub of the user interface: three hardware-style toggle
// buttons (Start/Stop, Record, Playback) with a lamp each, the balance slider,
// and the buttons that open the records browser and the about screen over it.
// It keeps no state of its own: every title, lamp and enabled flag is written in
// answer to the media manager's three state callbacks, and every toggle asks the
// media manager which way to act and sends exactly one command.
//
// The N key opens the NIGHT view over it (what LISTEN heard in the last nights).
//
// The TIMER key steps the media manager's sleep timer; its lamp and readout
// follow the timer's own reports (SleepTimerListener), like the other keys follow
// the state callbacks.
//
// The outlets are not owned (the view owns its widgets). The screen registers
// as the media manager's listener when its view loads and unregisters when the
// view goes, so no callback reaches a screen without widgets.
#include "media/HXMM.h"
#include "ui/HXOldButton.h"
#include "ui/HXRecordsViewController.h"
#include "ui/kit/ImageView.h"
#include "ui/kit/Slider.h"
#include "ui/kit/ViewController.h"

#include <QString>
#include <QTimer>

class QLabel;

class HXViewController : public ui::ViewController,
                         public HXMMDelegate,
                         public HXRecordsViewControllerDelegate,
                         public SleepTimerListener {
    Q_OBJECT
public:
    explicit HXViewController(const QString& nibName);
    ~HXViewController() override;

    // HXRecordsViewControllerDelegate
    void recordsControllerEnded() override;
    void recordsControllerOnDelete(const std::string& filename) override;
    void recordsControllerOnRecordSelected(const std::string& filename) override;
    bool recordsControllerCanUndoDelete(const std::string& filename) override;
    bool recordsControllerOnUndoDelete(const std::string& filename) override;
    Deletion recordsControllerDeletionOf(const std::string& filename) override;
    bool recordsControllerOnDeleteForGood(const std::string& filename) override;

    // HXMMDelegate
    void recordingStateChangeToRecording(bool recording) override;
    void playingRecordPlaybackStateChangedToPlaying(bool playing) override;
    void playingNoisesStateChangedToPlaying(bool playing) override;
    void outputStatusChanged(const std::string& message) override;
    void listeningStateChangeToListening(bool listening) override;
    void listeningTakeStateChangedToWriting(bool writing) override;
    void inputStatusChanged(const std::string& message) override;

    // The one status line under the keys: what keeps the sound output or the
    // microphone from working, each source's message in its own slot, shown
    // together; empty when all is well. The text is set only when it changes.
    enum class StatusSource { Output, Input };
    void setStatusMessage(StatusSource source, const QString& message);
    QLabel* labelStatus() const { return _labelStatus; }

    // SleepTimerListener
    void sleepTimerChanged() override;

    void refreshStates();
    void viewDidLoad() override;
    void viewDidUnload() override;
    bool shouldAutorotateToInterfaceOrientation(int orientation) const override;

    HXOldButton* buttonStartStop() const { return _buttonStartStop; }
    void setButtonStartStop(HXOldButton* b) { _buttonStartStop = b; }
    HXOldButton* buttonRecord() const { return _buttonRecord; }
    void setButtonRecord(HXOldButton* b) { _buttonRecord = b; }
    HXOldButton* buttonPlayback() const { return _buttonPlayback; }
    void setButtonPlayback(HXOldButton* b) { _buttonPlayback = b; }
    ui::ImageView* imageLed() const { return _imageLed; }
    void setImageLed(ui::ImageView* v) { _imageLed = v; }
    ui::Slider* sliderVol() const { return _sliderVol; }
    void setSliderVol(ui::Slider* s) { _sliderVol = s; }
    ui::ImageView* ledPlayback() const { return _ledPlayback; }
    void setLedPlayback(ui::ImageView* v) { _ledPlayback = v; }
    ui::ImageView* ledRecord() const { return _ledRecord; }
    void setLedRecord(ui::ImageView* v) { _ledRecord = v; }
    HXOldButton* buttonTimer() const { return _buttonTimer; }
    ui::ImageView* ledTimer() const { return _ledTimer; }
    QLabel* labelTimer() const { return _labelTimer; }
    HXOldButton* buttonListen() const { return _buttonListen; }
    ui::ImageView* ledListen() const { return _ledListen; }

signals:
    // The balance has been chosen: the slider let go after a drag or a press,
    // or moved by a key. Sent after the media manager has the new value; the
    // moves of a drag are not choices, only its end is.
    void balanceChosen();

public slots:
    void toggleButtonTouchUp(QObject* sender);
    void buttonRecordTouchedUp(QObject* sender);
    void buttonPlaybackTouchedUp(QObject* sender);
    void buttonListenTouchedUp(QObject* sender);
    void buttonAboutTouchedUp(QObject* sender);
    void buttonRecordsClicked(QObject* sender);
    void sliderVolValueChanged(QObject* sender);
    void buttonTimerTouchedUp(QObject* sender);
    // Opens the NIGHT view; nothing is stopped, so a night being listened to goes on.
    void buttonNightClicked(QObject* sender);

protected:
    void loadOutlets(QWidget* root) override;
    QStringList requiredActions() const override;
    // The layout's hardware-style buttons.
    QWidget* createOwnWidget(const QString& className, QWidget* parent) override;
    void clearOutlets() override;

private:
    void tieLamps();

    HXOldButton* _buttonStartStop = nullptr;
    HXOldButton* _buttonRecord = nullptr;
    HXOldButton* _buttonPlayback = nullptr;
    ui::ImageView* _imageLed = nullptr;
    ui::Slider* _sliderVol = nullptr;
    ui::ImageView* _ledPlayback = nullptr;
    ui::ImageView* _ledRecord = nullptr;
    QLabel* _labelStatus = nullptr;
    QString _statusMessages[2];
    HXOldButton* _buttonTimer = nullptr;
    ui::ImageView* _ledTimer = nullptr;
    QLabel* _labelTimer = nullptr;
    // LISTEN: its key and lamp; the lamp blinks while an event's take is written.
    HXOldButton* _buttonListen = nullptr;
    ui::ImageView* _ledListen = nullptr;
    QTimer* _listenBlink = nullptr;
    bool _listenLampLit = false;
};
