// SPDX-License-Identifier: MIT
#include "ui/kit/TableView.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>

#include <algorithm>
#include <cstdlib>

namespace ui {

namespace {

constexpr int kAccessoryRole = Qt::UserRole + 1;
constexpr int kSwipeRole = Qt::UserRole + 2; // how far the row is dragged to the left, in points

// Draws a row in the plain table style of this program: text on white, a thin
// separator, a checkmark at the right; a row being swiped slides left over a
// red "Delete" strip.
class RowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        p->save();
        const QRect r = option.rect;
        const int swipe = index.data(kSwipeRole).toInt();
        if (swipe > 0) {
            p->fillRect(r, QColor(0xd0, 0x21, 0x1b));
            p->setPen(Qt::white);
            QFont bold = option.font;
            bold.setBold(true);
            p->setFont(bold);
            p->drawText(r.adjusted(0, 0, -14, 0), Qt::AlignRight | Qt::AlignVCenter, QObject::tr("Delete"));
        }
        const QRect row = r.translated(-swipe, 0);
        const bool pressed = option.state & QStyle::State_Selected;
        p->fillRect(row, pressed ? QColor(0xd9, 0xd9, 0xd9) : QColor(Qt::white));
        p->setPen(QColor(0xc8, 0xc7, 0xcc));
        p->drawLine(row.left() + 15, row.bottom(), row.right(), row.bottom());
        QFont font = option.font;
        font.setPixelSize(18);
        p->setFont(font);
        p->setPen(Qt::black);
        p->drawText(row.adjusted(15, 0, -50, 0), Qt::AlignLeft | Qt::AlignVCenter, index.data(Qt::DisplayRole).toString());
        if (index.data(kAccessoryRole).toInt() == int(TableViewCellAccessoryType::Checkmark)) {
            const auto* table = qobject_cast<const TableView*>(option.widget);
            const int right = row.right() - 18 - ((table && table->isEditing()) ? 84 : 0);
            QPen pen(QColor(0x00, 0x7a, 0xff), 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
            p->setPen(pen);
            p->setRenderHint(QPainter::Antialiasing);
            const int cy = row.center().y();
            const QPointF tick[3] = {QPointF(right - 14, cy), QPointF(right - 9, cy + 5), QPointF(right, cy - 6)};
            p->drawPolyline(tick, 3);
        }
        p->restore();
    }
};

} // namespace

TableView::TableView(QWidget* parent) : QListWidget(parent)
{
    setItemDelegate(new RowDelegate(this));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    setUniformItemSizes(true);
    setFocusPolicy(Qt::StrongFocus);
}

void TableView::setDataSource(TableViewDataSource* dataSource)
{
    dataSource_ = dataSource;
    reloadData();
}

void TableView::reloadData()
{
    clear();
    if (!dataSource_)
        return;
    const int rows = dataSource_->numberOfRowsInSection(this, 0);
    for (int row = 0; row < rows; ++row) {
        auto* item = new QListWidgetItem(this);
        configure(item, row);
        if (editing_)
            addDeleteControl(item);
    }
}

void TableView::configure(QListWidgetItem* item, int row)
{
    const TableViewCell cell = dataSource_->cellForRowAtIndexPath(this, IndexPath{0, row});
    item->setText(cell.text);
    item->setData(kAccessoryRole, int(cell.accessoryType));
    item->setData(kSwipeRole, 0);
    const double height = dataSource_->heightForRowAtIndexPath(this, IndexPath{0, row});
    item->setSizeHint(QSize(100, static_cast<int>(height)));
}

void TableView::deleteRowsAtIndexPaths(const std::vector<IndexPath>& paths, TableViewRowAnimation)
{
    // Highest row first, so the earlier indexes stay valid.
    std::vector<int> rows;
    for (const IndexPath& p : paths)
        rows.push_back(p.row);
    std::sort(rows.rbegin(), rows.rend());
    for (int row : rows) {
        if (row < 0 || row >= count())
            continue;
        // The row's delete control may be the very sender of this deletion: it goes later, not now.
        if (itemWidget(item(row))) {
            itemWidget(item(row))->hide();
            removeItemWidget(item(row));
        }
        delete takeItem(row);
    }
}

void TableView::setEditing(bool editing, bool)
{
    if (editing == editing_)
        return;
    editing_ = editing;
    for (int row = 0; row < count(); ++row) {
        if (editing)
            addDeleteControl(item(row));
        else
            removeItemWidget(item(row));
    }
    viewport()->update();
}

void TableView::addDeleteControl(QListWidgetItem* item)
{
    auto* holder = new QWidget;
    holder->setAttribute(Qt::WA_TranslucentBackground);
    auto* layout = new QHBoxLayout(holder);
    layout->setContentsMargins(0, 8, 10, 8);
    layout->addStretch();
    auto* button = new QPushButton(tr("Delete"), holder);
    button->setObjectName("deleteControl");
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet("QPushButton { background: #d0211b; color: white; font-weight: bold; border: none;"
                          " border-radius: 4px; padding: 6px 12px; } QPushButton:pressed { background: #a01612; }");
    layout->addWidget(button);
    connect(button, &QPushButton::clicked, this, [this, item] {
        const int row = this->row(item);
        if (row >= 0)
            commitDelete(row);
    });
    setItemWidget(item, holder);
}

QAbstractButton* TableView::deleteControl(int row) const
{
    QWidget* holder = row >= 0 && row < count() ? itemWidget(item(row)) : nullptr;
    return holder ? holder->findChild<QAbstractButton*>("deleteControl") : nullptr;
}

QString TableView::rowText(int row) const
{
    return row >= 0 && row < count() ? item(row)->text() : QString();
}

TableViewCellAccessoryType TableView::rowAccessory(int row) const
{
    return row >= 0 && row < count() ? TableViewCellAccessoryType(item(row)->data(kAccessoryRole).toInt())
                                     : TableViewCellAccessoryType::None;
}

int TableView::rowHeight(int row) const
{
    return row >= 0 && row < count() ? item(row)->sizeHint().height() : 0;
}

void TableView::commitDelete(int row)
{
    if (dataSource_)
        dataSource_->commitEditingStyle(this, TableViewCellEditingStyle::Delete, IndexPath{0, row});
}

void TableView::keyPressEvent(QKeyEvent* event)
{
    const int row = currentRow();
    if ((event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace) && row >= 0) {
        commitDelete(row);
        event->accept();
        return;
    }
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && row >= 0 && !editing_) {
        if (dataSource_)
            dataSource_->didSelectRowAtIndexPath(this, IndexPath{0, row});
        event->accept();
        return;
    }
    QListWidget::keyPressEvent(event);
}

void TableView::mousePressEvent(QMouseEvent* event)
{
    QListWidget::mousePressEvent(event);
    swiping_ = false;
    pressPos_ = event->position().toPoint();
    const QModelIndex index = indexAt(pressPos_);
    pressRow_ = (event->button() == Qt::LeftButton && index.isValid()) ? index.row() : -1;
}

void TableView::mouseMoveEvent(QMouseEvent* event)
{
    if (pressRow_ < 0 || pressRow_ >= count()) {
        QListWidget::mouseMoveEvent(event);
        return;
    }
    const QPoint delta = event->position().toPoint() - pressPos_;
    if (!swiping_ && delta.x() < -10 && std::abs(delta.x()) > std::abs(delta.y()))
        swiping_ = true;
    if (swiping_) {
        item(pressRow_)->setData(kSwipeRole, std::max(0, -delta.x()));
        event->accept();
        return;
    }
    QListWidget::mouseMoveEvent(event);
}

void TableView::mouseReleaseEvent(QMouseEvent* event)
{
    const int row = pressRow_;
    pressRow_ = -1;
    QListWidget::mouseReleaseEvent(event);
    if (row < 0 || row >= count() || event->button() != Qt::LeftButton)
        return;
    const QPoint delta = event->position().toPoint() - pressPos_;
    if (swiping_) {
        swiping_ = false;
        item(row)->setData(kSwipeRole, 0);
        if (-delta.x() >= kSwipeDistance)
            commitDelete(row);
        return;
    }
    const QModelIndex index = indexAt(event->position().toPoint());
    if (!editing_ && index.isValid() && index.row() == row && dataSource_)
        dataSource_->didSelectRowAtIndexPath(this, IndexPath{0, row});
}

} // namespace ui
