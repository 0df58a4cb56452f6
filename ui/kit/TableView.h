// SPDX-License-Identifier: MIT
#pragma once
// A one-section list of rows in plain table style, for the records browser, in
// the colours of the screens' scheme (ColorScheme), repainted when it changes:
// each row's text, height, accessory (a checkmark or nothing) and spoken name
// come from a data source, which also hears of a tapped row and of a row the
// user deletes. Rows are asked for only as they come into view and are drawn,
// not made of widgets, so a list of ten thousand rows costs what its visible
// rows cost, in edit mode as out of it.
//
// A row is deleted with the Delete control that edit mode shows on every row,
// with the Delete key on the focused row, or with the Delete control a swipe to
// the left reveals on that row (a tap on it deletes; a tap elsewhere, Escape or
// a swipe back hides it). Enter or Space on the focused row taps it. The table
// never removes or adds a row itself: the data source does, with
// deleteRowsAtIndexPaths() and insertRowsAtIndexPaths(), once it has dealt
// with the change.
#include <QListView>
#include <QString>

class QPainter;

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
    // What a screen reader says of the row; the text when empty.
    QString accessibilityLabel;
    // A short second text at the row's right, before the accessory (a length, a count); none when empty.
    QString detailText;
};

class TableView;
class TableModel;

// The data source and delegate in one.
class TableViewDataSource {
public:
    virtual ~TableViewDataSource() = default;
    virtual int numberOfRowsInSection(TableView* table, int section) = 0;
    virtual TableViewCell cellForRowAtIndexPath(TableView* table, IndexPath indexPath) = 0;
    virtual double heightForRowAtIndexPath(TableView* table, IndexPath indexPath) = 0;
    virtual void didSelectRowAtIndexPath(TableView* table, IndexPath indexPath) = 0;
    virtual void commitEditingStyle(TableView* table, TableViewCellEditingStyle style, IndexPath indexPath) = 0;
    // Draws the row's small picture into rect (between its text and its detail text), while the row is
    // painted: it must only draw what it already has, never read or wait. Nothing by default.
    virtual void paintDecorationForRowAtIndexPath(TableView* /*table*/, IndexPath /*indexPath*/, QPainter* /*painter*/,
                                                  const QRect& /*rect*/)
    {
    }
};

class TableView : public QListView {
    Q_OBJECT
public:
    explicit TableView(QWidget* parent = nullptr);
    ~TableView() override;

    // Not owned.
    void setDataSource(TableViewDataSource* dataSource);
    TableViewDataSource* dataSource() const { return dataSource_; }

    // Asks the data source for every row again.
    void reloadData();
    // Removes rows the data source has already dropped / shows rows it has added.
    void deleteRowsAtIndexPaths(const std::vector<IndexPath>& paths, TableViewRowAnimation animation);
    void insertRowsAtIndexPaths(const std::vector<IndexPath>& paths, TableViewRowAnimation animation);
    // Asks the data source again for what these rows show (their text, length, spoken name).
    void reloadRowsAtIndexPaths(const std::vector<IndexPath>& paths, TableViewRowAnimation animation);

    bool isEditing() const { return editing_; }
    void setEditing(bool editing, bool animated);

    // The keyboard's row: where Enter, Space and Delete act; -1 when there are no rows.
    int currentRow() const;
    void setCurrentRow(int row);

    // What the rows show now.
    int rowCount() const;
    QString rowText(int row) const;
    TableViewCellAccessoryType rowAccessory(int row) const;
    QString rowAccessibleText(int row) const;
    QString rowDetailText(int row) const;
    int rowHeight(int row) const;
    QRect rowRect(int row) const;
    // The row's Delete control, in viewport coordinates: on every row in edit
    // mode, on the row a swipe revealed otherwise; empty where there is none.
    QRect deleteControlRect(int row) const;
    // Where the row's detail text and its decoration go, in viewport coordinates, for the row at rest;
    // empty where they would touch the row's text, the checkmark or a Delete control (so in edit mode).
    QRect detailRect(int row) const;
    QRect decorationRect(int row) const;
    // The row whose Delete control a swipe revealed, or -1.
    int revealedRow() const { return revealedRow_; }
    int pressedRow() const { return pressedRow_; }
    int swipeOffset(int row) const;

    // A leftward drag of at least this many points reveals the row's Delete control.
    static constexpr int kSwipeDistance = 40;
    // The Delete control's width, in points.
    static constexpr int kDeleteWidth = 88;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void applyColorScheme();
    void commitDelete(int row);
    void hideRevealed();
    void updateRow(int row);
    int rowAt(const QPoint& pos) const;

    TableModel* model_;
    TableViewDataSource* dataSource_ = nullptr;
    bool editing_ = false;
    int pressedRow_ = -1;   // the row under a press that may become a tap
    QPoint pressPos_;
    bool swiping_ = false;
    int swipeRow_ = -1;     // the row being dragged
    int swipeOffset_ = 0;   // how far it is dragged, in pixels
    int revealedRow_ = -1;
};

} // namespace ui
