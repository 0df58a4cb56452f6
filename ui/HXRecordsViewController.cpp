// SPDX-License-Identifier: MIT
#include "ui/HXRecordsViewController.h"

#include "media/HXMM.h"
#include "platform/Error.h"
#include "platform/Format.h"
#include "platform/Log.h"
#include "recorder/RecordStore.h"
#include "ui/HXNightViewController.h"
#include "ui/TakeStripCache.h"
#include "ui/kit/ColorScheme.h"

#include <QKeySequence>
#include <QPushButton>
#include <QPainter>
#include <QShortcut>

#include <algorithm>
#include <charconv>

namespace {

// A field of digits only, as a number; -1 for anything else.
int number(const std::string& field)
{
    int value = -1;
    // An empty field gives -1. Nine digits at most keeps every accepted value below INT_MAX, so
    // the parse cannot overflow.
    if (field.empty() || field.size() > 9)
        return -1;
    const auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), value);
    // The whole field must be consumed: "12a" stops at "a", and the function returns -1.
    return (ec == std::errc() && end == field.data() + field.size()) ? value : -1;
}

// "7 March 2015"; the row's own date text when the fields are not a date.
std::string spokenDate(const ParsedRecord& r)
{
    static const char* const months[] = {"January", "February", "March",     "April",   "May",      "June",
                                         "July",    "August",   "September", "October", "November", "December"};
    const int day = number(r.day), month = number(r.month);
    // Each field must be in range, and the year must parse as non-negative. Any other case falls
    // back to stringDate(), so odd names still get a spoken text.
    if (day < 1 || day > 31 || month < 1 || month > 12 || number(r.year) < 0)
        return r.stringDate();
    // to_string drops leading zeros, and the year keeps its own text. Day "07", month "03" and
    // year "2015" give "7 March 2015".
    return std::to_string(day) + " " + months[month - 1] + " " + r.year;
}

std::string spokenLength(int seconds)
{
    // "s" is added for every count except exactly 1, so 0 gives "0 seconds".
    auto unit = [](int n, const char* one) { return std::to_string(n) + " " + one + (n == 1 ? "" : "s"); };
    if (seconds < 60)
        return unit(seconds, "second");
    if (seconds < 3600)
        return unit(seconds / 60, "minute") + (seconds % 60 ? " " + unit(seconds % 60, "second") : "");
    // From an hour up, seconds are dropped. 3725 gives "1 hour 2 minutes", and 3630 gives "1
    // hour", because its remaining 30 seconds are under a minute.
    return unit(seconds / 3600, "hour") + (seconds % 3600 >= 60 ? " " + unit(seconds % 3600 / 60, "minute") : "");
}

// Descending plain string order: for the store's own names, newest first.
bool listedBefore(const std::string& a, const std::string& b)
{
    // The operands are swapped, so std::sort and std::lower_bound see a descending order.
    return b < a;
}

} // namespace

HXRecordsViewController::HXRecordsViewController(const QString& nibName, const std::string& selectedFilename)
    : ui::ViewController(nibName)
{
    HXLog("got filename: %@", selectedFilename);
    // No row is selected until collectFiles finds the chosen name in the listing.
    selIndex = -1;
    collectFiles(selectedFilename);
    trashBarTimer_.setSingleShot(true);
    // When the single shot fires, hideTrashBar also empties the undo list. Restarting the timer
    // gives the bar its full time again.
    trashBarTimer_.setInterval(kTrashBarMs);
    connect(&trashBarTimer_, &QTimer::timeout, this, [this] { hideTrashBar(); });
}

void HXRecordsViewController::viewDidLoad()
{
    _recordsTable->setDataSource(this);
    _recordsTable->setAccessibleName(QStringLiteral("recordings"));
    // Keyboard users land on the list, on the current take (or the newest).
    _recordsTable->setCurrentRow(selIndex >= 0 ? selIndex : 0);
    // Focus given to the view goes to the list instead.
    view()->setFocusProxy(_recordsTable);
    // With WidgetWithChildrenShortcut, these keys act only while the focus is inside this view.
    auto* back = new QShortcut(QKeySequence(Qt::Key_Escape), view(), nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
    connect(back, &QShortcut::activated, this, [this] { tbCancelClicked(nullptr); });
    auto* undo = new QShortcut(QKeySequence::Undo, view(), nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
    connect(undo, &QShortcut::activated, this, [this] { buttonUndoClicked(nullptr); });
    auto* night = new QShortcut(QKeySequence(Qt::Key_N), view(), nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
    connect(night, &QShortcut::activated, this, [this] { tbNightClicked(nullptr); });
    // The Trash bar stays hidden until a deletion can be undone.
    trashBar_->hide();
    applyColorScheme();
    // The palette is applied again whenever the desktop's scheme changes.
    connect(ui::ColorScheme::shared(), &ui::ColorScheme::changed, this, [this] { applyColorScheme(); });
    // A strip measured meanwhile shows on the next paint of the visible rows; nothing is measured here.
    connect(TakeStripCache::shared(), &TakeStripCache::stripReady, this, [this](const QString& path) {
        // The table may already be gone after viewDidUnload; a late strip is then ignored.
        if (!_recordsTable)
            return;
        // The row shows its length (or none, for a file that cannot be read) and says it.
        const auto it = std::find_if(filesArray.begin(), filesArray.end(), [&](const ParsedRecord& r) {
            // The full path in the documents folder is compared, which is the same key the cache
            // is asked with.
            return QString::fromStdString(RecordStore::fileInDocs(r.filename)) == path;
        });
        if (it != filesArray.end())
            _recordsTable->reloadRowsAtIndexPaths({ui::IndexPath{0, int(it - filesArray.begin())}},
                                                  ui::TableViewRowAnimation::Fade);
        // The viewport is repainted even when no row matched.
        _recordsTable->viewport()->update();
    });
}

void HXRecordsViewController::applyColorScheme()
{
    // The navigation and Trash bars keep their dark look in both schemes; the list follows the desktop.
    if (!isViewLoaded())
        return;
    // Through the palette, not a style sheet: a style sheet set here would restyle the list and undo its colours.
    ui::ColorScheme::shared()->applyTo(view());
    // Without auto-fill, the palette's window colour would not be painted behind the view.
    view()->setAutoFillBackground(true);
}

void HXRecordsViewController::viewDidUnload()
{
    setRecordsTable(nullptr);
    setTbDelete(nullptr);
}

void HXRecordsViewController::loadOutlets(QWidget* root)
{
    // Each outlet is found by object name in the loaded layout.
    setRecordsTable(outlet<ui::TableView>(root, "recordsTable"));
    setTbDelete(outlet<ui::BarButtonItem>(root, "tbDelete"));
    trashBar_ = outlet<QWidget>(root, "trashBar");
}

QStringList HXRecordsViewController::requiredActions() const
{
    // These are the actions the layout must connect.
    return {"tbDeleteClicked", "tbCancelClicked", "buttonUndoClicked"};
}

void HXRecordsViewController::clearOutlets()
{
    setRecordsTable(nullptr);
    setTbDelete(nullptr);
    trashBar_ = nullptr;
}

void HXRecordsViewController::collectFiles(const std::string& selectedFilename)
{
    std::vector<RecordStore::StoredFile> files;
    platform::Error error;
    // When the listing fails, the list stays empty; the error is not shown here.
    const bool listed = RecordStore::listFiles(&files, &error);
    // Sorting by name puts the newest take first.
    std::sort(files.begin(), files.end(),
              [](const RecordStore::StoredFile& a, const RecordStore::StoredFile& b) { return listedBefore(a.name, b.name); });

    // The selected name arrives as the last component of the take's URL, escaped; each listed name is
    // compared in that same form, so names with spaces, "%" or bytes that are not UTF-8 still match.
    const size_t slash = selectedFilename.rfind('/');
    // Only the last path component is compared; a name without a slash is used whole.
    const std::string selected = slash == std::string::npos ? selectedFilename : selectedFilename.substr(slash + 1);

    std::vector<ParsedRecord> kept;
    if (listed) {
        kept.reserve(files.size());
        for (const RecordStore::StoredFile& file : files) {
            ParsedRecord record;
            // Files whose names do not parse as a record are left out of the list.
            if (!record.fillWithPath(file.name))
                continue;
            // selIndex is the row's position in the kept list, which counts only the names that
            // parsed.
            if (!selected.empty() && selected == RecordStore::escapedName(record.filename))
                selIndex = static_cast<int32_t>(kept.size());
            kept.push_back(std::move(record));
        }
    }
    filesArray = std::move(kept);
    // The selection is also remembered by filename, so findSelectedIndex can find its row again
    // after rows are removed or inserted.
    selectedName_ = selIndex >= 0 ? filesArray[size_t(selIndex)].filename : std::string();
}

std::string HXRecordsViewController::spokenName(size_t row) const
{
    if (row >= filesArray.size())
        return {};
    const ParsedRecord& r = filesArray[row];
    // A spoken name reads, for example, "take of <time>, 7 March 2015, 2 minutes 5 seconds,
    // selected".
    std::string name = "take of " + r.stringTime() + ", " + spokenDate(r);
    if (const int seconds = secondsOf(row); seconds >= 0)
        name += ", " + spokenLength(seconds);
    if (int32_t(row) == selIndex)
        name += ", selected";
    return name;
}

int HXRecordsViewController::numberOfRowsInSection(ui::TableView*, int)
{
    return static_cast<int>(filesArray.size());
}

ui::TableViewCell HXRecordsViewController::cellForRowAtIndexPath(ui::TableView*, ui::IndexPath indexPath)
{
    ui::TableViewCell cell;
    // A row outside the list gets an empty cell.
    if (indexPath.row < 0 || size_t(indexPath.row) >= filesArray.size())
        return cell;
    const ParsedRecord& record = filesArray[size_t(indexPath.row)];
    cell.text = QString::fromStdString(platform::stringWithFormat("%@ %@", record.stringTime(), record.stringDate()));
    cell.accessoryType = indexPath.row == selIndex ? ui::TableViewCellAccessoryType::Checkmark
                                                   : ui::TableViewCellAccessoryType::None;
    // Names that are not UTF-8 still give a readable (if replaced) text.
    cell.accessibilityLabel = QString::fromUtf8(spokenName(size_t(indexPath.row)));
    const int seconds = secondsOf(size_t(indexPath.row));
    // The detail text stays empty until the cache has read the file's length.
    cell.detailText = seconds >= 0 ? lengthText(seconds) : QString();
    return cell;
}

int HXRecordsViewController::secondsOf(size_t row) const
{
    // Read from the file's header on a worker (the cache's), never guessed from its size: until it is read, or
    // when it cannot be, the row has no length.
    const QString path = QString::fromStdString(RecordStore::fileInDocs(filesArray[row].filename));
    // take() gives null until the cache has read the file. An unreadable file is marked by
    // readable == false.
    const TakeStripCache::Take* take = TakeStripCache::shared()->take(path);
    return take && take->readable ? take->seconds : -1;
}

QString HXRecordsViewController::lengthText(int seconds)
{
    // Negative values are clamped to 0, so they show as "0:00".
    seconds = std::max(0, seconds);
    // These are minutes within the hour, used only on the hour branch.
    const QString mmss = QStringLiteral("%1:%2").arg(seconds / 60 % 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
    if (seconds < 3600)
        return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
    // 3725 gives mmss "2:05", which is padded to "02:05", and the result is "1:02:05".
    return QStringLiteral("%1:%2").arg(seconds / 3600).arg(mmss.rightJustified(5, QLatin1Char('0')));
}

void HXRecordsViewController::paintDecorationForRowAtIndexPath(ui::TableView*, ui::IndexPath indexPath,
                                                               QPainter* painter, const QRect& rect)
{
    if (indexPath.row < 0 || size_t(indexPath.row) >= filesArray.size())
        return;
    const QString path = QString::fromStdString(RecordStore::fileInDocs(filesArray[size_t(indexPath.row)].filename));
    // Nothing is painted until the strip has been measured; it is then drawn in the scheme's level
    // colour.
    if (const std::vector<float>* levels = TakeStripCache::shared()->strip(path))
        TakeStripCache::paint(painter, rect, *levels, ui::ColorScheme::shared()->colors().level);
}

double HXRecordsViewController::heightForRowAtIndexPath(ui::TableView*, ui::IndexPath)
{
    return kRowHeight;
}

void HXRecordsViewController::didSelectRowAtIndexPath(ui::TableView*, ui::IndexPath indexPath)
{
    if (indexPath.row < 0 || size_t(indexPath.row) >= filesArray.size())
        return;
    const std::string filename = filesArray[size_t(indexPath.row)].filename;
    if (_delegate) {
        // The delegate is told of the choice first and of the end second; the browser closes
        // either way.
        _delegate->recordsControllerOnRecordSelected(filename);
        _delegate->recordsControllerEnded();
    }
    dismissViewControllerAnimated(true);
}

void HXRecordsViewController::findSelectedIndex()
{
    // The row is found again by name, and stays -1 when the selected take is no longer listed.
    selIndex = -1;
    if (selectedName_.empty())
        return;
    for (size_t i = 0; i < filesArray.size(); ++i) {
        if (filesArray[i].filename == selectedName_) {
            selIndex = static_cast<int32_t>(i);
            return;
        }
    }
}

void HXRecordsViewController::commitEditingStyle(ui::TableView*, ui::TableViewCellEditingStyle,
                                                 ui::IndexPath indexPath)
{
    // Deletions are ignored while a delete-for-good question is open, so at most one question is
    // ever shown.
    if (indexPath.row < 0 || size_t(indexPath.row) >= filesArray.size() || deleteForGood_)
        return;
    const std::string filename = filesArray[size_t(indexPath.row)].filename;
    // This is decided before the delegate runs, since the delegate may let go of the current take.
    const bool wasSelected = filename == selectedName_;
    if (!_delegate) {
        // Without a delegate, only the row is removed; nothing is undoable, because the undo check
        // needs a delegate.
        removeRow(filename, wasSelected);
        return;
    }
    _delegate->recordsControllerOnDelete(filename);
    // The delegate's verdict picks one of three outcomes: remove the row, ask about deleting for
    // good, or keep the row.
    switch (_delegate->recordsControllerDeletionOf(filename)) {
    case HXRecordsViewControllerDelegate::Deletion::Gone:
        removeRow(filename, wasSelected);
        break;
    case HXRecordsViewControllerDelegate::Deletion::NeedsDeleteForGood:
        askDeleteForGood(filename, wasSelected);
        break;
    case HXRecordsViewControllerDelegate::Deletion::Failed:
        keepRow(filename, wasSelected);
        break;
    }
}

void HXRecordsViewController::removeRow(const std::string& filename, bool wasSelected)
{
    const auto it = std::find_if(filesArray.begin(), filesArray.end(),
                                 [&](const ParsedRecord& r) { return r.filename == filename; });
    if (it == filesArray.end())
        return;
    const int row = int(it - filesArray.begin());
    // The record is copied before the erase, so undo can put it back.
    Deleted gone{*it, wasSelected};
    filesArray.erase(it);
    // The checkmark follows the selected recording, and goes with it.
    if (wasSelected)
        selectedName_.clear();
    // The rows below shift up one, so the selected index is found again.
    findSelectedIndex();
    if (_recordsTable)
        _recordsTable->deleteRowsAtIndexPaths({ui::IndexPath{0, row}}, ui::TableViewRowAnimation::Right);
    // The record joins the undo stack only when the delegate says the delete can be undone;
    // otherwise it is dropped.
    if (_delegate && _delegate->recordsControllerCanUndoDelete(filename)) {
        undoable_.push_back(std::move(gone));
        showTrashBar();
    }
}

void HXRecordsViewController::keepRow(const std::string& filename, bool wasSelected)
{
    // Asked to delete it, the recorder let go of its current take: the take is current again, as it was.
    if (wasSelected && _delegate) {
        // The selection is restored by name and told to the delegate again.
        selectedName_ = filename;
        _delegate->recordsControllerOnRecordSelected(filename);
    }
    findSelectedIndex();
    if (_recordsTable)
        _recordsTable->reloadRowsAtIndexPaths({ui::IndexPath{0, std::max(0, selIndex)}}, ui::TableViewRowAnimation::Fade);
}

void HXRecordsViewController::askDeleteForGood(const std::string& filename, bool wasSelected)
{
    if (!isViewLoaded()) {
        // With no view to show a question on, the row is simply kept.
        keepRow(filename, wasSelected);
        return;
    }
    // Window-modal and answered through a signal: the event loop runs on while the question shows.
    auto* question = new QMessageBox(QMessageBox::Warning, QStringLiteral("noisebed"),
                                     QStringLiteral("Delete for good? This drive has no Trash."), QMessageBox::NoButton,
                                     view());
    question->setObjectName(QStringLiteral("deleteForGood"));
    QPushButton* erase = question->addButton(QStringLiteral("Delete"), QMessageBox::DestructiveRole);
    erase->setObjectName(QStringLiteral("buttonDeleteForGood"));
    QPushButton* keep = question->addButton(QMessageBox::Cancel);
    keep->setObjectName(QStringLiteral("buttonKeep"));
    // Keep is both default and escape button, so Enter or Escape never erases.
    question->setDefaultButton(keep);
    question->setEscapeButton(keep);
    question->setWindowModality(Qt::WindowModal);
    // This non-null pointer is what makes commitEditingStyle ignore further deletions.
    deleteForGood_ = question;
    connect(question, &QMessageBox::finished, this, [this, question, erase, filename, wasSelected] {
        // The answer is read before deleteLater, while the box is certainly alive.
        const bool agreed = question->clickedButton() == erase;
        question->deleteLater();
        deleteForGood_ = nullptr;
        // The row goes only when the user agreed and the delegate reports success; every other
        // case keeps it.
        if (agreed && _delegate && _delegate->recordsControllerOnDeleteForGood(filename))
            removeRow(filename, wasSelected);
        else
            keepRow(filename, wasSelected);
        if (_recordsTable)
            _recordsTable->setFocus();
    });
    // open() returns at once, and the answer comes through finished.
    question->open();
}

void HXRecordsViewController::buttonUndoClicked(QObject*)
{
    // Undo works only while the Trash bar is shown, since hiding the bar also empties the stack.
    if (undoable_.empty() || !trashBar_ || trashBar_->isHidden())
        return;
    Deleted back = std::move(undoable_.back());
    undoable_.pop_back();
    // A failed restore hides the bar, and hiding it also drops every other pending undo.
    if (!_delegate || !_delegate->recordsControllerOnUndoDelete(back.record.filename)) {
        hideTrashBar();
        return;
    }
    // The row returns to its place in the order, whatever else was deleted meanwhile.
    const auto at = std::lower_bound(filesArray.begin(), filesArray.end(), back.record,
                                     [](const ParsedRecord& a, const ParsedRecord& b) { return listedBefore(a.filename, b.filename); });
    // For example, restoring "b" into ["c", "a"] gives row 1.
    const int row = static_cast<int>(at - filesArray.begin());
    const std::string filename = back.record.filename;
    filesArray.insert(at, std::move(back.record));
    if (back.wasSelected) {
        // It was the current take: it is again, with its checkmark.
        selectedName_ = filename;
        _delegate->recordsControllerOnRecordSelected(filename);
    }
    findSelectedIndex();
    if (_recordsTable) {
        _recordsTable->insertRowsAtIndexPaths({ui::IndexPath{0, row}}, ui::TableViewRowAnimation::Right);
        _recordsTable->setCurrentRow(row);
        _recordsTable->setFocus();
    }
    // With undos left, the bar's time starts again.
    if (undoable_.empty())
        hideTrashBar();
    else
        trashBarTimer_.start();
}

void HXRecordsViewController::showTrashBar()
{
    if (!trashBar_)
        return;
    trashBar_->show();
    trashBar_->raise();
    trashBarTimer_.start();
}

void HXRecordsViewController::hideTrashBar()
{
    trashBarTimer_.stop();
    undoable_.clear(); // what was deleted stays in the Trash, where a file manager can still restore it
    if (trashBar_)
        trashBar_->hide();
}

bool HXRecordsViewController::shouldAutorotateToInterfaceOrientation(int orientation) const
{
    // Only the two portrait orientations are allowed.
    return orientation == ui::Portrait || orientation == ui::PortraitUpsideDown;
}

void HXRecordsViewController::tbCancelClicked(QObject*)
{
    if (_delegate)
        _delegate->recordsControllerEnded();
    dismissViewControllerAnimated(true);
}

void HXRecordsViewController::tbNightClicked(QObject*)
{
    // A second tap or an N press while something is presented is ignored.
    if (presentedViewController())
        return;
    auto night = std::make_unique<HXNightViewController>(QStringLiteral("HXNightViewController"));
    night->setModalTransitionStyle(ui::ModalTransitionStyle::FlipHorizontal);
    presentViewController(std::move(night), true);
}

void HXRecordsViewController::tbDeleteClicked(QObject*)
{
    // Only the title changes: the key keeps its look in both states.
    const bool wasEditing = _recordsTable->isEditing();
    _recordsTable->setEditing(!wasEditing, true);
    // The title names what the next press does: "Done" while editing, "Edit" otherwise.
    _tbDelete->setTitle(wasEditing ? QStringLiteral("Edit") : QStringLiteral("Done"));
}
