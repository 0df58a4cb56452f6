// SPDX-License-Identifier: MIT
#pragma once
// The records browser: a screen shown over the main screen that lists the
// recordings in the store, newest first, by time and date, with the current
// recording checkmarked. A tapped row becomes the current recording and closes
// the screen; a deleted row's recording is handed on for deletion; the cancel
// control closes the screen; the edit control switches the delete controls on
// and off. The screen decides nothing about audio or files: it tells its
// delegate, by bare file name, and the delegate (the main screen) passes it on
// to the media manager.
//
// The list is read once, when the screen is made. The checkmark follows the
// selected recording by file name, so deleting other rows never moves it to a
// neighbour, and it disappears when the selected recording itself is deleted.
#include "recorder/ParsedRecord.h"
#include "ui/kit/BarButtonItem.h"
#include "ui/kit/TableView.h"
#include "ui/kit/ViewController.h"

#include <cstdint>
#include <string>
#include <vector>

class HXRecordsViewControllerDelegate {
public:
    virtual ~HXRecordsViewControllerDelegate() = default;
    virtual void recordsControllerOnRecordSelected(const std::string& filename) = 0;
    virtual void recordsControllerOnDelete(const std::string& filename) = 0;
    virtual void recordsControllerEnded() = 0;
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

    bool shouldAutorotateToInterfaceOrientation(int orientation) const override;

    // Not owned: the main screen outlives every screen it presents.
    HXRecordsViewControllerDelegate* delegate() const { return _delegate; }
    void setDelegate(HXRecordsViewControllerDelegate* delegate) { _delegate = delegate; }
    ui::BarButtonItem* tbDelete() const { return _tbDelete; }
    void setTbDelete(ui::BarButtonItem* item) { _tbDelete = item; }
    ui::TableView* recordsTable() const { return _recordsTable; }
    void setRecordsTable(ui::TableView* table) { _recordsTable = table; }

    const std::vector<ParsedRecord>& records() const { return filesArray; }
    int32_t selectedIndex() const { return selIndex; }

    static constexpr double kRowHeight = 50.0;

public slots:
    void tbCancelClicked(QObject* sender);
    void tbDeleteClicked(QObject* sender);

protected:
    void loadOutlets(QWidget* root) override;
    QStringList requiredActions() const override;
    void clearOutlets() override;

private:
    std::vector<ParsedRecord> filesArray;
    int32_t selIndex = -1;
    HXRecordsViewControllerDelegate* _delegate = nullptr;
    ui::BarButtonItem* _tbDelete = nullptr;
    ui::TableView* _recordsTable = nullptr;
    std::string selectedName_; // the selected recording's bare name, "" once it is deleted
};
