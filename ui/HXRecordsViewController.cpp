// SPDX-License-Identifier: MIT
#include "ui/HXRecordsViewController.h"

#include "media/HXMM.h"
#include "platform/Log.h"
#include "platform/Services.h"

#include <algorithm>

HXRecordsViewController::HXRecordsViewController(const QString& nibName, const std::string& selectedFilename)
    : ui::ViewController(nibName)
{
    HXLog("got filename: %@", selectedFilename);
    selIndex = -1;
    collectFiles(selectedFilename);
}

void HXRecordsViewController::viewDidLoad()
{
    _recordsTable->setDataSource(this);
}

void HXRecordsViewController::viewDidUnload()
{
    setRecordsTable(nullptr);
    setTbDelete(nullptr);
}

void HXRecordsViewController::loadOutlets(QWidget* root)
{
    setRecordsTable(outlet<ui::TableView>(root, "recordsTable"));
    setTbDelete(outlet<ui::BarButtonItem>(root, "tbDelete"));
}

QStringList HXRecordsViewController::requiredActions() const
{
    return {"tbDeleteClicked", "tbCancelClicked"};
}

void HXRecordsViewController::clearOutlets()
{
    setRecordsTable(nullptr);
    setTbDelete(nullptr);
}

void HXRecordsViewController::collectFiles(const std::string& selectedFilename)
{
    platform::FileManager* files = platform::services().files;
    std::vector<std::string> names;
    platform::Error error;
    const bool listed = files->contentsOfDirectoryAtPath(HXMM::documentsDirectory(), &names, &error);
    // Descending plain string order: for the store's own names, newest first.
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) { return b < a; });

    const size_t slash = selectedFilename.rfind('/');
    const std::string selected = slash == std::string::npos ? selectedFilename : selectedFilename.substr(slash + 1);

    std::vector<ParsedRecord> kept;
    kept.reserve(names.size());
    if (listed) {
        for (const std::string& name : names) {
            ParsedRecord record;
            if (!record.fillWithPath(name))
                continue;
            if (!selected.empty() && selected == record.filename)
                selIndex = static_cast<int32_t>(kept.size());
            kept.push_back(std::move(record));
        }
    }
    filesArray = std::move(kept);
    selectedName_ = selIndex >= 0 ? filesArray[size_t(selIndex)].filename : std::string();
}

int HXRecordsViewController::numberOfRowsInSection(ui::TableView*, int)
{
    return static_cast<int>(filesArray.size());
}

ui::TableViewCell HXRecordsViewController::cellForRowAtIndexPath(ui::TableView*, ui::IndexPath indexPath)
{
    ui::TableViewCell cell;
    if (indexPath.row < 0 || size_t(indexPath.row) >= filesArray.size())
        return cell;
    const ParsedRecord& record = filesArray[size_t(indexPath.row)];
    cell.text = QString::fromStdString(platform::stringWithFormat("%@ %@", record.stringTime(), record.stringDate()));
    cell.accessoryType = indexPath.row == selIndex ? ui::TableViewCellAccessoryType::Checkmark
                                                   : ui::TableViewCellAccessoryType::None;
    return cell;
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
        _delegate->recordsControllerOnRecordSelected(filename);
        _delegate->recordsControllerEnded();
    }
    dismissViewControllerAnimated(true);
}

void HXRecordsViewController::commitEditingStyle(ui::TableView* table, ui::TableViewCellEditingStyle,
                                                 ui::IndexPath indexPath)
{
    if (indexPath.row < 0 || size_t(indexPath.row) >= filesArray.size())
        return;
    const std::string filename = filesArray[size_t(indexPath.row)].filename;
    if (_delegate)
        _delegate->recordsControllerOnDelete(filename);
    filesArray.erase(filesArray.begin() + indexPath.row);
    // The checkmark follows the selected recording, and goes with it.
    if (filename == selectedName_)
        selectedName_.clear();
    selIndex = -1;
    for (size_t i = 0; i < filesArray.size(); ++i) {
        if (!selectedName_.empty() && filesArray[i].filename == selectedName_)
            selIndex = static_cast<int32_t>(i);
    }
    if (table)
        table->deleteRowsAtIndexPaths({indexPath}, ui::TableViewRowAnimation::Right);
}

bool HXRecordsViewController::shouldAutorotateToInterfaceOrientation(int orientation) const
{
    return orientation == ui::Portrait || orientation == ui::PortraitUpsideDown;
}

void HXRecordsViewController::tbCancelClicked(QObject*)
{
    if (_delegate)
        _delegate->recordsControllerEnded();
    dismissViewControllerAnimated(true);
}

void HXRecordsViewController::tbDeleteClicked(QObject*)
{
    const bool wasEditing = _recordsTable->isEditing();
    _recordsTable->setEditing(!wasEditing, true);
    if (wasEditing) {
        _tbDelete->setTitle(QStringLiteral("Edit"));
        _tbDelete->setTintColor(QColor::fromRgbF(1.0f / 3.0f, 1.0f / 3.0f, 1.0f / 3.0f, 1.0f)); // the platform's dark grey
    } else {
        _tbDelete->setTitle(QStringLiteral("Done"));
        _tbDelete->setTintColor(QColor::fromRgbF(0.1f, 0.1f, 0.1f, 1.0f));
    }
}
