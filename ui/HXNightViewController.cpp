// SPDX-License-Identifier: MIT
#include "ui/HXNightViewController.h"

#include "media/HXMM.h"
#include "platform/Log.h"
#include "platform/Services.h"
#include "recorder/NightDataReader.h"
#include "recorder/NightStore.h"
#include "recorder/RecordStore.h"
#include "ui/kit/ColorScheme.h"

#include <QKeySequence>
#include <QLabel>
#include <QLocale>
#include <QShortcut>

namespace {

// Shown in labelTake_ whenever no take is being described and the night has at least one take.
const QString kHint = QStringLiteral("Left and Right move between the takes; Enter plays one.");

} // namespace

// Index 0 of the stored list is taken as the newest night; higher indexes are earlier nights,
// which is the direction tbEarlierClicked steps.
HXNightViewController::HXNightViewController(const QString& nibName)
    : HXNightViewController(nibName, NightStore::list())
{
}

HXNightViewController::HXNightViewController(const QString& nibName, std::vector<std::string> nights)
    : ui::ViewController(nibName), nights_(std::move(nights))
{
}

QWidget* HXNightViewController::createOwnWidget(const QString& className, QWidget* parent)
{
    return className == QLatin1String("NightTimeline") ? new NightTimeline(parent) : nullptr;
}

void HXNightViewController::loadOutlets(QWidget* root)
{
    timeline_ = outlet<NightTimeline>(root, "nightTimeline");
    labelNight_ = outlet<QLabel>(root, "labelNight");
    labelTake_ = outlet<QLabel>(root, "labelTake");
    tbEarlier_ = outlet<ui::BarButtonItem>(root, "tbEarlier");
    tbLater_ = outlet<ui::BarButtonItem>(root, "tbLater");
}

void HXNightViewController::clearOutlets()
{
    timeline_ = nullptr;
    labelNight_ = nullptr;
    labelTake_ = nullptr;
    tbEarlier_ = nullptr;
    tbLater_ = nullptr;
}

QStringList HXNightViewController::requiredActions() const
{
    return {"tbBackClicked", "tbEarlierClicked", "tbLaterClicked"};
}

void HXNightViewController::viewDidLoad()
{
    // Focusing the view passes keyboard focus to the timeline, which receives the take keys the
    // hint describes.
    view()->setFocusProxy(timeline_);
    auto* back = new QShortcut(QKeySequence(Qt::Key_Escape), view(), nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
    connect(back, &QShortcut::activated, this, [this] { tbBackClicked(nullptr); });
    // PageDown steps to an earlier night and PageUp to a later one; both go through the same slots
    // as the toolbar buttons.
    auto* earlier = new QShortcut(QKeySequence(Qt::Key_PageDown), view(), nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
    connect(earlier, &QShortcut::activated, this, [this] { tbEarlierClicked(nullptr); });
    auto* later = new QShortcut(QKeySequence(Qt::Key_PageUp), view(), nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
    connect(later, &QShortcut::activated, this, [this] { tbLaterClicked(nullptr); });
    connect(timeline_, &NightTimeline::currentTakeChanged, this, [this](int take) { showTakeDetails(take); });
    // When the pointer leaves every take (take is negative), the label returns to the current
    // take. If that is negative too, showTakeDetails shows the hint.
    connect(timeline_, &NightTimeline::takeHovered, this, [this](int take) {
        showTakeDetails(take >= 0 ? take : timeline_->currentTake());
    });
    // playTake checks the index and the missing flag, so an activation on a take whose file is
    // gone does nothing.
    connect(timeline_, &NightTimeline::takeActivated, this, &HXNightViewController::playTake);
    applyColorScheme();
    connect(ui::ColorScheme::shared(), &ui::ColorScheme::changed, this, [this] { applyColorScheme(); });
    // The newest night that can be read.
    for (int i = 0; i < int(nights_.size()); ++i)
        if (showNight(i))
            return;
    // This point is reached only when no night in the list could be read. For example, with three
    // unreadable nights the loop leaves index_ at 2, and showNight(0) moves it back to the newest
    // night and shows its reason.
    if (nights_.empty()) {
        labelNight_->setText(QStringLiteral("No night yet: LISTEN keeps one each night it listens."));
        labelTake_->clear();
    } else {
        showNight(0); // none can be read: the newest one's reason
    }
    // Needed for the empty list, where showNight never ran and so never updated the buttons.
    updateSteps();
}

void HXNightViewController::applyColorScheme()
{
    if (!isViewLoaded())
        return;
    ui::ColorScheme::shared()->applyTo(view());
    view()->setAutoFillBackground(true);
    const ui::SchemeColors& c = ui::ColorScheme::shared()->colors();
    labelNight_->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(c.text.name()));
    labelTake_->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(c.secondaryText.name()));
    timeline_->update();
}

bool HXNightViewController::showNight(int index)
{
    // An out-of-range index changes neither index_ nor the timeline.
    if (index < 0 || index >= int(nights_.size()))
        return false;
    // Set before reading, so stepping still moves past a night that fails to read.
    index_ = index;
    NightData night;
    std::string why;
    const bool read = NightDataReader::read(nights_[size_t(index)], &night, &why);
    if (!read) {
        HXLog("night not shown: %@", why);
        // A failed read may leave night partly filled; it is reset so the timeline shows nothing
        // from it.
        night = NightData {};
    }
    timeline_->setNight(night);
    std::vector<bool> missing;
    missing.reserve(night.takes.size());
    platform::FileManager* files = platform::services().files;
    // The loop reads the timeline's own copy of the takes, so the flags line up one-to-one, in
    // order, with what the timeline holds. A take counts as missing when its path is empty, no
    // file manager exists, or the file is absent.
    for (const NightTake& t : timeline_->night().takes) {
        const std::string path = RecordStore::fileInDocs(t.name);
        missing.push_back(path.empty() || !files || !files->fileExistsAtPath(path));
    }
    timeline_->setMissing(std::move(missing));
    if (labelNight_) {
        if (!read) {
            labelNight_->setText(QStringLiteral("This night cannot be shown: ") + QString::fromStdString(why));
        } else {
            const QDateTime from = timeline_->timeAt(0);
            const QDateTime to = timeline_->timeAt(night.seconds());
            const int takes = timeline_->takeCount();
            // QLocale::c() keeps day and month names in English whatever the system locale is. The
            // word is singular only for exactly one take, so zero reads "0 takes".
            labelNight_->setText(QLocale::c().toString(from, QStringLiteral("ddd d MMMM, HH:mm")) + QStringLiteral(" \u2013 ")
                                 + QLocale::c().toString(to, QStringLiteral("HH:mm")) + QStringLiteral("  \u00b7  ")
                                 + QString::number(takes) + (takes == 1 ? QStringLiteral(" take") : QStringLiteral(" takes")));
        }
    }
    // Drops the previous night's take description and shows the hint, or an empty label when the
    // night has no takes.
    showTakeDetails(-1);
    updateSteps();
    return read;
}

void HXNightViewController::showTakeDetails(int take)
{
    if (!labelTake_)
        return;
    if (take < 0) {
        labelTake_->setText(timeline_ && timeline_->takeCount() > 0 ? kHint : QString());
        return;
    }
    labelTake_->setText(timeline_->takeDetails(take));
}

void HXNightViewController::updateSteps()
{
    // With three nights and index_ 0, Earlier is enabled and Later is disabled; at index_ 2 it is
    // the reverse.
    if (tbEarlier_)
        tbEarlier_->setEnabled(index_ + 1 < int(nights_.size()));
    if (tbLater_)
        tbLater_->setEnabled(index_ > 0);
}

void HXNightViewController::playTake(int take)
{
    // Rejects a missing timeline, an index outside 0..takeCount()-1, and takes whose file was
    // found missing.
    if (!timeline_ || take < 0 || take >= timeline_->takeCount() || timeline_->isMissing(take))
        return;
    const std::string name = timeline_->night().takes[size_t(take)].name;
    HXMM* mm = HXMM::get();
    // The record is selected first, so the playback that follows starts on this take.
    mm->trySelectingRecord(name);
    mm->startPlayback();
}

void HXNightViewController::tbBackClicked(QObject*)
{
    dismissViewControllerAnimated(true);
}

void HXNightViewController::tbEarlierClicked(QObject*)
{
    // The same bounds as updateSteps. The shortcuts call this slot even while the button is
    // disabled, so the check is what stops stepping past the ends.
    if (index_ + 1 < int(nights_.size()))
        showNight(index_ + 1);
}

void HXNightViewController::tbLaterClicked(QObject*)
{
    if (index_ > 0)
        showNight(index_ - 1);
}

bool HXNightViewController::shouldAutorotateToInterfaceOrientation(int orientation) const
{
    // Only the two portrait orientations are accepted.
    return orientation == ui::Portrait || orientation == ui::PortraitUpsideDown;
}
