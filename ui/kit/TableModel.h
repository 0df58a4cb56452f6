// SPDX-License-Identifier: MIT
#pragma once
// The rows of a TableView as Qt's item views see them: the row count and each
// row's text, accessory and spoken name, asked of the table's data source only
// for the rows that are drawn or read, and kept until the rows change. Owned by
// its table; main thread.
#include "ui/kit/TableView.h"

#include <QAbstractListModel>
#include <QHash>

namespace ui {

class TableModel : public QAbstractListModel {
    Q_OBJECT
public:
    static constexpr int AccessoryRole = Qt::UserRole + 1;
    static constexpr int DetailRole = Qt::UserRole + 2;

    explicit TableModel(TableView* table);

    void reset(TableViewDataSource* dataSource);
    void removeRow(int row);
    void insertRow(int row);
    // Drops what was kept of the rows' contents (they changed beyond the rows that moved).
    void refresh();

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    const TableViewCell& cell(int row) const;
    int rowHeight() const { return height_; }

private:
    TableView* table_;
    TableViewDataSource* dataSource_ = nullptr;
    int rows_ = 0;
    int height_ = 44;
    mutable QHash<int, TableViewCell> cells_;
};

} // namespace ui
