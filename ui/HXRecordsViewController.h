// SPDX-License-Identifier: MIT
#pragma once
// The records browser: a screen shown over the main screen that lists the
// recordings in the store, newest first, by time and date, with the current
// recording checkmarked. A tapped row becomes the current recording and closes
// the screen; a deleted row's recording is handed on for deletion; the cancel
// control (or Escape) closes the screen; the edit control switches the delete
// controls on and off. The screen decides nothing about audio or files: it tells
// its delegate, by bare file name, and the delegate (the main screen) passes it
// on to the media manager.
//
// A deleted recording that went to the Trash can be brought back: a short "Moved
// to Trash" bar offers Undo (or Ctrl+Z), which asks the delegate to put the file
// back and returns the row to its place. Several deletions are undone newest
// first, for as long as the bar shows. A recording no Trash can take (the store
// on a drive without one) is erased only after the question "Delete for good?
// This drive has no Trash." is answered Delete; a deletion that fails, or is
// not confirmed, keeps its row.
//
// Its Night button (or the N key) opens the NIGHT view over it.
//
// The list follows the desktop's light or dark preference (ui::ColorScheme), as
// it changes; the bars above and below it keep their dark look.
//
// Each row shows its take's length and level strip once a worker has read the
// file (TakeStripCache); a file that cannot be read, or claims what no take is,
// shows neither, and the row stays.
//
// The list is read once, when the screen is made. The checkmark follows the
// selected recording by file name, so deleting other rows never moves it to a
// neighbour, and it disappears when the selected recording itself is deleted.
#include "recorder/ParsedRecord.h"
#include "ui/kit/BarButtonItem.h"
#include "ui/kit/TableView.h"
#include "ui/kit/ViewController.h"

#include <QMessageBox>
#include <QPointer>
#include <QTimer>

#include <cstdint>
#include <string>
#include <vector>

class HXRecordsViewControllerDelegate {
public:
    virtual ~HXRecordsViewControllerDelegate() = default;
    virtual void recordsControllerOnRecordSelected(const std::string& filename) = 0;
    virtual void recordsControllerOnDelete(const std::string& filename) = 0;
    virtual void recordsControllerEnded() = 0;
    // Asked right after a deletion: can the deleted recording be brought back (it lies in the Trash)?
    virtual bool recordsControllerCanUndoDelete(const std::string& /*filename*/) { return false; }
    // Brings a deleted recording back; true when its file is in the store again.
    virtual bool recordsControllerOnUndoDelete(const std::string& /*filename*/) { return false; }

    enum class Deletion { Gone, NeedsDeleteForGood, Failed };
    // Asked right after recordsControllerOnDelete: what became of the recording. NeedsDeleteForGood: it is
    // still there because no Trash could take it; Failed: it is still there for another reason.
    virtual Deletion recordsControllerDeletionOf(const std::string& /*filename*/) { return Deletion::Gone; }
    // Deletes the recording for good, the user having agreed; true when it is gone.
    virtual bool recordsControllerOnDeleteForGood(const std::string& /*filename*/) { return false; }
};

class HXRecordsViewController : public ui::ViewController, public ui::TableViewDataSource {
    Q_OBJECT
public:
    HXRecordsViewController(const QString& nibName, const std::string& selectedFilename);

    void viewDidLoad() override;
    void viewDidUnload() override;
    void collectFiles(const std::string& selectedFilename);

    // Table data source and delegate.
    int numberOfRowsInSection(ui::TableView* table, int section) override;
    ui::TableViewCell cellForRowAtIndexPath(ui::TableView* table, ui::IndexPath indexPath) override;
    double heightForRowAtIndexPath(ui::TableView* table, ui::IndexPath indexPath) override;
    void didSelectRowAtIndexPath(ui::TableView* table, ui::IndexPath indexPath) override;
    void commitEditingStyle(ui::TableView* table, ui::TableViewCellEditingStyle style,
                            ui::IndexPath indexPath) override;
    // The take's level strip, once it is measured; asks for it otherwise.
    void paintDecorationForRowAtIndexPath(ui::TableView* table, ui::IndexPath indexPath, QPainter* painter,
                                          const QRect& rect) override;

    bool shouldAutorotateToInterfaceOrientation(int orientation) const override;

    // Not owned: the main screen outlives every screen it presents.
    HXRecordsViewControllerDelegate* delegate() const { return _delegate; }
    void setDelegate(HXRecordsViewControllerDelegate* delegate) { _delegate = delegate; }
    ui::BarButtonItem* tbDelete() const { return _tbDelete; }
    void setTbDelete(ui::BarButtonItem* item) { _tbDelete = item; }
    ui::TableView* recordsTable() const { return _recordsTable; }
    void setRecordsTable(ui::TableView* table) { _recordsTable = table; }
    QWidget* trashBar() const { return trashBar_; }

    const std::vector<ParsedRecord>& records() const { return filesArray; }
    int32_t selectedIndex() const { return selIndex; }
    // What a screen reader says of a row: "take of 14:05:09, 7 March 2015, 12 seconds, selected" (the length
    // once the file is read, none for a file that cannot be).
    std::string spokenName(size_t row) const;
    // The row's length as shown beside it: "0:12", "12:05", "1:02:03".
    static QString lengthText(int seconds);

    static constexpr double kRowHeight = 50.0;
    // How long the "Moved to Trash" bar stays.
    static constexpr int kTrashBarMs = 8000;
    // The question asked before a recording is erased for good, while it shows; nullptr otherwise.
    QMessageBox* deleteForGoodQuestion() const { return deleteForGood_; }

public slots:
    void tbCancelClicked(QObject* sender);
    void tbDeleteClicked(QObject* sender);
    // Brings back the most recently deleted recording, while the bar shows.
    void buttonUndoClicked(QObject* sender);
    // Shows the NIGHT view over the list.
    void tbNightClicked(QObject* sender);

protected:
    void loadOutlets(QWidget* root) override;
    QStringList requiredActions() const override;
    void clearOutlets() override;

private:
    struct Deleted {
        ParsedRecord record;
        bool wasSelected = false;
    };
    void applyColorScheme();
    // Takes the deleted recording's row away (it is gone from the store).
    void removeRow(const std::string& filename, bool wasSelected);
    // The delete could not be done: the row stays, and the current take with it.
    void keepRow(const std::string& filename, bool wasSelected);
    void askDeleteForGood(const std::string& filename, bool wasSelected);
    void showTrashBar();
    void hideTrashBar();
    void findSelectedIndex();
    // The row's take length in whole seconds once its file is read; -1 before, or when it cannot be read.
    int secondsOf(size_t row) const;

    std::vector<ParsedRecord> filesArray;
    int32_t selIndex = -1;
    HXRecordsViewControllerDelegate* _delegate = nullptr;
    ui::BarButtonItem* _tbDelete = nullptr;
    ui::TableView* _recordsTable = nullptr;
    QWidget* trashBar_ = nullptr;
    std::string selectedName_;      // the selected recording's bare name, "" once it is deleted
    std::vector<Deleted> undoable_; // deletions the bar can still undo, oldest first
    QTimer trashBarTimer_;
    QPointer<QMessageBox> deleteForGood_;
};
