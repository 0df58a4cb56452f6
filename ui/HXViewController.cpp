// SPDX-License-Identifier: MIT
#include "ui/HXViewController.h"

#include "platform/Services.h"
#include "recorder/RecordStore.h"
#include "ui/HXAboutViewController.h"
#include "ui/HXNightViewController.h"
#include "ui/kit/Images.h"

#include <QKeySequence>
#include <QLabel>
#include <QShortcut>

#include <memory>

// The blink timer flips the LISTEN lamp every 300 ms while it runs. The lamp pointer is checked on
// each tick because the outlets are cleared to null when the view goes.
HXViewController::HXViewController(const QString& nibName) : ui::ViewController(nibName)
{
    _listenBlink = new QTimer(this);
    _listenBlink->setInterval(300);
    connect(_listenBlink, &QTimer::timeout, this, [this] {
        _listenLampLit = !_listenLampLit;
        if (_ledListen)
            _ledListen->setImageName(_listenLampLit ? QStringLiteral("led_on.png") : QStringLiteral("led_off.png"));
    });
}

HXViewController::~HXViewController()
{
    // The base class would drop the widgets too, but only this class knows to unregister first.
    unloadView();
}

void HXViewController::loadOutlets(QWidget* root)
{
    // Each outlet is looked up by its object name in the loaded layout. The first seven go through
    // their public setters and the rest are assigned directly.
    setButtonStartStop(outlet<HXOldButton>(root, "buttonStartStop"));
    setButtonRecord(outlet<HXOldButton>(root, "buttonRecord"));
    setButtonPlayback(outlet<HXOldButton>(root, "buttonPlayback"));
    setImageLed(outlet<ui::ImageView>(root, "imageLed"));
    setSliderVol(outlet<ui::Slider>(root, "sliderVol"));
    setLedPlayback(outlet<ui::ImageView>(root, "ledPlayback"));
    setLedRecord(outlet<ui::ImageView>(root, "ledRecord"));
    _labelStatus = outlet<QLabel>(root, "labelStatus");
    _buttonTimer = outlet<HXOldButton>(root, "buttonTimer");
    _ledTimer = outlet<ui::ImageView>(root, "ledTimer");
    _labelTimer = outlet<QLabel>(root, "labelTimer");
    _buttonListen = outlet<HXOldButton>(root, "buttonListen");
    _ledListen = outlet<ui::ImageView>(root, "ledListen");
}

QWidget* HXViewController::createOwnWidget(const QString& className, QWidget* parent)
{
    // Only the HXOldButton class name is built here; any other class name yields nullptr.
    return className == QLatin1String("HXOldButton") ? new HXOldButton(parent) : nullptr;
}

QStringList HXViewController::requiredActions() const
{
    // These are the slots the layout is required to wire. buttonNightClicked is not among them:
    // the N shortcut made in viewDidLoad reaches it.
    return {"toggleButtonTouchUp", "buttonRecordTouchedUp", "buttonPlaybackTouchedUp",
            "buttonAboutTouchedUp", "buttonRecordsClicked", "sliderVolValueChanged", "buttonTimerTouchedUp",
            "buttonListenTouchedUp"};
}

void HXViewController::clearOutlets()
{
    setButtonStartStop(nullptr);
    setImageLed(nullptr);
    setSliderVol(nullptr);
    setLedPlayback(nullptr);
    setLedRecord(nullptr);
    setButtonRecord(nullptr);
    setButtonPlayback(nullptr);
    _labelStatus = nullptr;
    _buttonTimer = nullptr;
    _ledTimer = nullptr;
    _labelTimer = nullptr;
    // The blink timer is stopped here so it stops ticking once the LISTEN lamp is gone.
    _listenBlink->stop();
    _buttonListen = nullptr;
    _ledListen = nullptr;
}

void HXViewController::recordsControllerEnded()
{
    // The browser may have deleted the last recording, so Playback is enabled only if the media
    // manager still reports any recording.
    _buttonPlayback->setActive(HXMM::get()->isAnyRecorded());
}

void HXViewController::recordsControllerOnDelete(const std::string& filename)
{
    HXMM::get()->deleteRecord(filename);
}

bool HXViewController::recordsControllerCanUndoDelete(const std::string& filename)
{
    // Undo is offered only when the deleted file is found in the Trash.
    return RecordStore::isInTrash(filename);
}

bool HXViewController::recordsControllerOnUndoDelete(const std::string& filename)
{
    return RecordStore::restoreFromTrash(filename);
}

HXRecordsViewControllerDelegate::Deletion HXViewController::recordsControllerDeletionOf(const std::string& filename)
{
    // A refusal by the Trash is checked first, so such a file is reported as NeedsDeleteForGood
    // rather than Failed.
    if (RecordStore::isRefusedByTrash(filename))
        return Deletion::NeedsDeleteForGood;
    const std::string path = RecordStore::fileInDocs(filename);
    // A file that still exists at its store path means the deletion failed. An empty path, or no
    // entry at that path, counts as Gone.
    if (!path.empty() && platform::services().files->kindOfItemAtPath(path) != platform::EntryKind::None)
        return Deletion::Failed;
    return Deletion::Gone;
}

bool HXViewController::recordsControllerOnDeleteForGood(const std::string& filename)
{
    // Only Removal::Deleted counts as erased; every other outcome keeps the row in the browser.
    return RecordStore::eraseFile(filename) == RecordStore::Removal::Deleted;
}

// A key whose layout names a lamp ("lamp", with the words for its two lights in "lampOnState" and
// "lampOffState") reads that lamp's light out as its state.
void HXViewController::tieLamps()
{
    for (HXOldButton* key : view()->findChildren<HXOldButton*>()) {
        // Keys with no "lamp" property are skipped. A key whose named lamp is not found under the
        // view is left untied.
        const QString lampName = key->property("lamp").toString();
        if (lampName.isEmpty())
            continue;
        if (auto* lamp = view()->findChild<ui::ImageView*>(lampName))
            key->setLamp(lamp, key->property("lampOnState").toString(), key->property("lampOffState").toString());
    }
}

void HXViewController::recordsControllerOnRecordSelected(const std::string& filename)
{
    HXMM::get()->trySelectingRecord(filename);
    // After the selection, refreshStates asks the media manager to report its states again, so the
    // keys and lamps are rewritten.
    refreshStates();
}

void HXViewController::recordingStateChangeToRecording(bool recording)
{
    if (recording) {
        _buttonRecord->setTitlesForDefStates(QStringLiteral("STOP REC"));
        _ledRecord->setImageName(QStringLiteral("led_on.png"));
        // While recording, Playback is disabled. When recording stops, it is re-enabled only if a
        // recording exists; otherwise it is left as it was.
        _buttonPlayback->setActive(false);
    } else {
        _buttonRecord->setTitlesForDefStates(QStringLiteral("RECORD"));
        _ledRecord->setImageName(QStringLiteral("led_off.png"));
        if (HXMM::get()->isAnyRecorded())
            _buttonPlayback->setActive(true);
    }
}

void HXViewController::playingRecordPlaybackStateChangedToPlaying(bool playing)
{
    if (playing) {
        _buttonPlayback->setTitlesForDefStates(QStringLiteral("STOP"));
        _ledPlayback->setImageName(QStringLiteral("led_on.png"));
        // During playback, Record, Start/Stop and LISTEN are all disabled. All three are
        // re-enabled together when playback stops.
        _buttonRecord->setActive(false);
        _buttonStartStop->setActive(false);
        _buttonListen->setActive(false);
    } else {
        _buttonPlayback->setTitlesForDefStates(QStringLiteral("PLAYBACK"));
        _ledPlayback->setImageName(QStringLiteral("led_off.png"));
        _buttonRecord->setActive(true);
        _buttonStartStop->setActive(true);
        _buttonListen->setActive(true);
    }
}

void HXViewController::playingNoisesStateChangedToPlaying(bool playing)
{
    if (playing) {
        _buttonStartStop->setTitlesForDefStates(QStringLiteral("STOP"));
        _imageLed->setImageName(QStringLiteral("led_on.png"));
    } else {
        _buttonStartStop->setTitlesForDefStates(QStringLiteral("START"));
        _imageLed->setImageName(QStringLiteral("led_off.png"));
    }
}

void HXViewController::outputStatusChanged(const std::string& message)
{
    setStatusMessage(StatusSource::Output, QString::fromStdString(message));
}

void HXViewController::listeningStateChangeToListening(bool listening)
{
    // Any blinking is stopped first so a pending tick cannot overwrite the steady lamp set below.
    _listenBlink->stop();
    // Its lamp blinks while a take is kept, so the key is not tied to the lamp: it
    // says its state itself, as the tied keys do.
    if (listening) {
        _buttonListen->setTitlesForDefStates(QStringLiteral("STOP LISTEN"));
        _buttonListen->setAccessibleDescription(QStringLiteral("listening"));
        _ledListen->setImageName(QStringLiteral("led_on.png"));
        _buttonPlayback->setActive(false);
    } else {
        _buttonListen->setTitlesForDefStates(QStringLiteral("LISTEN"));
        _buttonListen->setAccessibleDescription(QStringLiteral("not listening"));
        _ledListen->setImageName(QStringLiteral("led_off.png"));
        // On leaving LISTEN, Playback comes back only when a recording exists and no recording is
        // running.
        if (HXMM::get()->isAnyRecorded() && !HXMM::get()->isRecording())
            _buttonPlayback->setActive(true);
    }
}

void HXViewController::listeningTakeStateChangedToWriting(bool writing)
{
    // Blinking starts only while LISTEN is on, with the lamp lit first, so the first 300 ms tick
    // turns it off.
    if (writing && HXMM::get()->isListening()) {
        _listenLampLit = true;
        _listenBlink->start();
    } else if (_listenBlink->isActive()) {
        _listenBlink->stop();
        _ledListen->setImageName(HXMM::get()->isListening() ? QStringLiteral("led_on.png")
                                                            : QStringLiteral("led_off.png"));
    }
}

void HXViewController::inputStatusChanged(const std::string& message)
{
    setStatusMessage(StatusSource::Input, QString::fromStdString(message));
}

void HXViewController::setStatusMessage(StatusSource source, const QString& message)
{
    // The cast indexes the two-slot array: Output is 0 and Input is 1. The message is stored even
    // without a label.
    _statusMessages[static_cast<int>(source)] = message;
    if (!_labelStatus)
        return;
    QStringList shown;
    for (const QString& m : _statusMessages)
        if (!m.isEmpty())
            shown << m;
    // Empty slots are skipped. For example, Output "A" and Input "" show "A", while "A" and "B"
    // show "A  ·  B".
    const QString text = shown.join(QStringLiteral("  \u00b7  "));
    if (_labelStatus->text() != text)
        _labelStatus->setText(text);
}

void HXViewController::refreshStates()
{
    HXMM::get()->refreshStatesForDelegate();
}

void HXViewController::viewDidLoad()
{
    // Drawn at half their pixel size; the track keeps a 10-point cap at its outer end.
    const QPixmap thumb = ui::imageNamed(QStringLiteral("sliderthumb.png"));
    const QPixmap track = ui::imageNamed(QStringLiteral("slider_track.png"));
    // The same thumb image is given for both thumb states passed here.
    _sliderVol->setThumbImage(thumb, 0);
    _sliderVol->setThumbImage(thumb, 1);
    _sliderVol->setMinimumTrackImage(track, QMargins(10, 0, 0, 0));
    _sliderVol->setMaximumTrackImage(track, QMargins(0, 0, 10, 0));
    _sliderVol->setAccessibleName(QStringLiteral("balance, noise to samples"));
    // UniqueConnection keeps a reloaded view from connecting the release twice, which would send
    // balanceChosen twice per drag.
    connect(_sliderVol, &QAbstractSlider::sliderReleased, this, &HXViewController::balanceChosen,
            Qt::UniqueConnection);
    tieLamps();
    // The screen registers as the manager's delegate before refreshStates, so the state callbacks
    // that follow reach this screen's widgets.
    HXMM::get()->setDelegate(this);
    _sliderVol->setValue(HXMM::get()->getVolumesRelation());
    refreshStates();
    _buttonPlayback->setActive(HXMM::get()->isAnyRecorded());
    if (SleepTimer* timer = HXMM::get()->sleepTimer())
        timer->addListener(this);
    // Called once here so the TIMER key, lamp and readout are right from the start, including when
    // there is no timer.
    sleepTimerChanged();
    // WidgetWithChildrenShortcut makes N act only while focus is inside this screen's view.
    auto* night = new QShortcut(QKeySequence(Qt::Key_N), view(), nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
    connect(night, &QShortcut::activated, this, [this] { buttonNightClicked(nullptr); });
}

void HXViewController::viewDidUnload()
{
    HXMM* mm = HXMM::get();
    // The delegate is cleared only if it is still this screen, so a delegate set by someone else
    // is left alone.
    if (mm->delegate() == this)
        mm->setDelegate(nullptr);
    if (SleepTimer* timer = mm->sleepTimer())
        timer->removeListener(this);
}

void HXViewController::sleepTimerChanged()
{
    SleepTimer* timer = HXMM::get()->sleepTimer();
    _buttonTimer->setActive(timer != nullptr);
    // With no timer, the key is disabled, the lamp is off and the readout is "OFF". The lamp is
    // lit while the timer is set or fading.
    const bool on = timer && (timer->isSet() || timer->isFading());
    _ledTimer->setImageName(on ? QStringLiteral("led_on.png") : QStringLiteral("led_off.png"));
    const QString readout = timer ? QString::fromStdString(timer->readout()) : QStringLiteral("OFF");
    if (_labelTimer->text() != readout)
        _labelTimer->setText(readout);
}

bool HXViewController::shouldAutorotateToInterfaceOrientation(int orientation) const
{
    return orientation == ui::Portrait;
}

void HXViewController::toggleButtonTouchUp(QObject*)
{
    HXMM* mm = HXMM::get();
    // Each toggle asks the manager which way to go and sends exactly one command. The next three
    // keys follow the same pattern.
    if (mm->isPlaying())
        mm->stop();
    else
        mm->start();
}

void HXViewController::buttonRecordTouchedUp(QObject*)
{
    HXMM* mm = HXMM::get();
    if (mm->isRecording())
        mm->stopRecording();
    else
        mm->startRecording();
}

void HXViewController::buttonPlaybackTouchedUp(QObject*)
{
    HXMM* mm = HXMM::get();
    if (mm->isPlayingPlayback())
        mm->stopPlayback();
    else
        mm->startPlayback();
}

void HXViewController::buttonListenTouchedUp(QObject*)
{
    HXMM* mm = HXMM::get();
    if (mm->isListening())
        mm->stopListening();
    else
        mm->startListening();
}

void HXViewController::buttonAboutTouchedUp(QObject*)
{
    // All sound is stopped before the about screen is shown.
    HXMM::get()->stopAll();
    auto about = std::make_unique<HXAboutViewController>(QStringLiteral("HXAboutViewController"));
    about->setModalTransitionStyle(ui::ModalTransitionStyle::FlipHorizontal);
    presentViewController(std::move(about), true);
}

void HXViewController::buttonRecordsClicked(QObject*)
{
    HXMM::get()->stopAll();
    // Sound is stopped before the browser opens. The browser receives the playback URL's absolute
    // string as the selected recording, which it matches by file name.
    const std::string selected = HXMM::get()->getPlaybackUrl().absoluteString();
    auto records = std::make_unique<HXRecordsViewController>(QStringLiteral("HXRecordsViewController"), selected);
    records->setDelegate(this);
    records->setModalTransitionStyle(ui::ModalTransitionStyle::FlipHorizontal);
    presentViewController(std::move(records), true);
}

void HXViewController::buttonNightClicked(QObject*)
{
    // N does nothing while another screen is already shown over this one.
    if (presentedViewController())
        return;
    auto night = std::make_unique<HXNightViewController>(QStringLiteral("HXNightViewController"));
    night->setModalTransitionStyle(ui::ModalTransitionStyle::FlipHorizontal);
    presentViewController(std::move(night), true);
}

void HXViewController::buttonTimerTouchedUp(QObject*)
{
    // With no sleep timer, the key does nothing.
    if (SleepTimer* timer = HXMM::get()->sleepTimer())
        timer->step();
}

void HXViewController::sliderVolValueChanged(QObject*)
{
    // The manager receives every value, including each move during a drag; only balanceChosen
    // waits for the release.
    HXMM::get()->setVolumesRelation(_sliderVol->value());
    // A key's step is chosen at once; a drag's moves wait for its release.
    if (!_sliderVol->isSliderDown())
        emit balanceChosen();
}
