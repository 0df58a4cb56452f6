// SPDX-License-Identifier: MIT
#include "ui/kit/TableModel.h"

#include "ui/kit/ScreenScaler.h"

#include <QSize>

#include <cmath>

namespace ui {

namespace {
// Contents kept for about this many rows: a few screens' worth, whatever the list's length.
constexpr int kKeptRows = 512;
} // namespace

// The table is the Qt parent, so the model is destroyed with it.
TableModel::TableModel(TableView* table) : QAbstractListModel(table), table_(table) {}

void TableModel::reset(TableViewDataSource* dataSource)
{
    beginResetModel();
    dataSource_ = dataSource;
    cells_.clear();
    // A negative count from the data source is treated as no rows.
    rows_ = dataSource_ ? std::max(0, dataSource_->numberOfRowsInSection(table_, 0)) : 0;
    // Every row has one height (the view lays rows out uniformly); the data source answers it for the first.
    height_ = dataSource_ && rows_ > 0 ? int(std::lround(dataSource_->heightForRowAtIndexPath(table_, IndexPath{0, 0})))
                                       : 44;
    endResetModel();
}

void TableModel::removeRow(int row)
{
    if (row < 0 || row >= rows_)
        return;
    beginRemoveRows(QModelIndex(), row, row);
    --rows_;
    // Removing a row shifts every later row's index, so kept contents keyed by row would point at
    // the wrong rows.
    cells_.clear();
    endRemoveRows();
}

void TableModel::insertRow(int row)
{
    // row == rows_ is allowed, which appends after the last row.
    if (row < 0 || row > rows_)
        return;
    beginInsertRows(QModelIndex(), row, row);
    ++rows_;
    cells_.clear();
    endInsertRows();
}

void TableModel::refresh()
{
    cells_.clear();
    // Marks every row changed so the view asks data() again and refills the cache.
    if (rows_ > 0)
        emit dataChanged(index(0), index(rows_ - 1));
}

int TableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : rows_;
}

const TableViewCell& TableModel::cell(int row) const
{
    auto it = cells_.find(row);
    if (it == cells_.end()) {
        // Once 512 rows are kept, the whole cache is emptied before the new row is added. The
        // returned reference is only good until the next call that clears it.
        if (cells_.size() >= kKeptRows)
            cells_.clear();
        it = cells_.insert(row, dataSource_ ? dataSource_->cellForRowAtIndexPath(table_, IndexPath{0, row})
                                            : TableViewCell());
    }
    return *it;
}

QVariant TableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rows_)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return cell(index.row()).text;
    case Qt::AccessibleTextRole: {
        const TableViewCell& c = cell(index.row());
        // With no accessibility label, the row's text is spoken.
        return c.accessibilityLabel.isEmpty() ? c.text : c.accessibilityLabel;
    }
    case AccessoryRole:
        return int(cell(index.row()).accessoryType);
    case DetailRole:
        return cell(index.row()).detailText;
    case Qt::SizeHintRole:
        // The design height is scaled for the screen: 44 at scale 2 gives 88 pixels.
        return QSize(100, int(std::lround(height_ * designScale(table_))));
    default:
        return {};
    }
}

Qt::ItemFlags TableModel::flags(const QModelIndex& index) const
{
    return index.isValid() ? (Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren) : Qt::NoItemFlags;
}

} // namespace ui
