// SPDX-License-Identifier: MIT
#pragma once
// A one-section list of rows in plain table style, for the records
// browser: each row's text, height and accessory (a checkmark or nothing) come
// from a data source, which also hears of a tapped row and of a row the user
// deletes. A row is deleted with the delete control that edit mode puts on each
// row, with the Delete key on the current row, or by dragging the row to the
// left (a swipe). The table never removes a row itself: the data source does,
// with deleteRowsAtIndexPaths(), once it has dealt with the deletion.
#include <QAbstractButton>
#include <QListWidget>
#include <QString>

#include <vector>

namespace ui {

struct IndexPath {
    int section = 0;
    int row = 0;
};

enum class TableViewCellAccessoryType { None = 0, Checkmark = 3 };
enum class TableViewCellEditingStyle { None = 0, Delete = 1 };
enum class TableViewRowAnimation { Fade = 0, Right = 1, Left = 2 };

// What a row shows; made fresh by the data source for each configuration.
struct TableViewCell {
    QString text;
    TableViewCellAccessoryType accessoryType = TableViewCellAccessoryType::None;
};

class TableView;

// The data source and delegate in one.
class TableViewDataSource {
public:
    virtual ~TableViewDataSource() = default;
    virtual int numberOfRowsInSection(TableView* table, int section) = 0;
    virtual TableViewCell cellForRowAtIndexPath(TableView* table, IndexPath indexPath) = 0;
    virtual double heightForRowAtIndexPath(TableView* table, IndexPath indexPath) = 0;
    virtual void didSelectRowAtIndexPath(TableView* table, IndexPath indexPath) = 0;
    virtual void commitEditingStyle(TableView* table, TableViewCellEditingStyle style, IndexPath indexPath) = 0;
};

class TableView : public QListWidget {
    Q_OBJECT
public:
    explicit TableView(QWidget* parent = nullptr);

    // Not owned.
    void setDataSource(TableViewDataSource* dataSource);
    TableViewDataSource* dataSource() const { return dataSource_; }

    // Asks the data source for every row again.
    void reloadData();
    // Removes rows the data source has already dropped; the other rows keep their cells.
    void deleteRowsAtIndexPaths(const std::vector<IndexPath>& paths, TableViewRowAnimation animation);

    bool isEditing() const { return editing_; }
    void setEditing(bool editing, bool animated);

    // What the rows show now.
    int rowCount() const { return count(); }
    QString rowText(int row) const;
    TableViewCellAccessoryType rowAccessory(int row) const;
    int rowHeight(int row) const;
    // The edit-mode delete control of a row (null outside edit mode).
    QAbstractButton* deleteControl(int row) const;

    // A leftward drag of at least this many points deletes the row.
    static constexpr int kSwipeDistance = 80;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void configure(QListWidgetItem* item, int row);
    void commitDelete(int row);
    void addDeleteControl(QListWidgetItem* item);

    TableViewDataSource* dataSource_ = nullptr;
    bool editing_ = false;
    int pressRow_ = -1;
    QPoint pressPos_;
    bool swiping_ = false;
};

} // namespace ui
