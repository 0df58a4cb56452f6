// SPDX-License-Identifier: MIT
#include "ui/kit/TableView.h"

#include "ui/kit/ColorScheme.h"
#include "ui/kit/FocusRing.h"
#include "ui/kit/ScreenScaler.h"
#include "ui/kit/TableModel.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace ui {

namespace {

// Draws a row in the plain table style of this program, in the colours of the
// screens' scheme (ColorScheme): text on the row's surface, a thin
// separator, a checkmark at the right; a Delete control at the right in edit
// mode; a row being swiped slides left over its red Delete control; the
// keyboard's row carries the focus ring while the list has the focus.
class RowDelegate : public QStyledItemDelegate {
public:
    explicit RowDelegate(TableView* table) : QStyledItemDelegate(table), table_(table) {}

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        p->save();
        const SchemeColors& colors = ColorScheme::shared()->colors();
        const double s = designScale(table_);
        const QRect r = option.rect;
        const int row = index.row();
        const int swipe = table_->swipeOffset(row);
        if (swipe > 0)
            drawDelete(p, QRect(r.right() - swipe + 1, r.top(), swipe, r.height()), s, false, colors);
        const QRect content = r.translated(-swipe, 0);
        p->fillRect(content, table_->pressedRow() == row ? colors.pressed : colors.surface);
        p->setPen(colors.separator);
        p->drawLine(content.left() + int(15 * s), content.bottom(), content.right(), content.bottom());
        QFont font = option.font;
        font.setPixelSize(std::max(1, int(std::lround(18 * s))));
        p->setFont(font);
        p->setPen(colors.text);
        p->drawText(content.adjusted(int(15 * s), 0, int(-50 * s), 0), Qt::AlignLeft | Qt::AlignVCenter,
                    index.data(Qt::DisplayRole).toString());
        const QRect detail = table_->detailRect(row).translated(-swipe, 0);
        if (!detail.isEmpty()) {
            QFont small = option.font;
            small.setPixelSize(std::max(1, int(std::lround(13 * s))));
            p->setFont(small);
            p->setPen(colors.secondaryText);
            p->drawText(detail, Qt::AlignRight | Qt::AlignVCenter, index.data(TableModel::DetailRole).toString());
        }
        const QRect decoration = table_->decorationRect(row).translated(-swipe, 0);
        if (!decoration.isEmpty() && table_->dataSource()) {
            p->save();
            p->setClipRect(decoration, Qt::IntersectClip);
            table_->dataSource()->paintDecorationForRowAtIndexPath(table_, IndexPath{0, row}, p, decoration);
            p->restore();
        }
        const QRect editDelete = table_->isEditing() ? table_->deleteControlRect(row) : QRect();
        if (!editDelete.isEmpty())
            drawDelete(p, editDelete, s, true, colors);
        if (index.data(TableModel::AccessoryRole).toInt() == int(TableViewCellAccessoryType::Checkmark)) {
            const double right = content.right() - 18 * s - (editDelete.isEmpty() ? 0 : editDelete.width() + 8 * s);
            QPen pen(colors.accent, 2.5 * s, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
            p->setPen(pen);
            p->setRenderHint(QPainter::Antialiasing);
            const double cy = content.center().y();
            const QPointF tick[3] = {QPointF(right - 14 * s, cy), QPointF(right - 9 * s, cy + 5 * s),
                                     QPointF(right, cy - 6 * s)};
            p->drawPolyline(tick, 3);
        }
        if (table_->hasFocus() && table_->currentIndex() == index)
            drawFocusRing(*p, QRectF(content).adjusted(1, 1, -1, -1), 4 * s, s);
        p->restore();
    }

private:
    static void drawDelete(QPainter* p, const QRect& r, double s, bool pill, const SchemeColors& colors)
    {
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        p->setPen(Qt::NoPen);
        p->setBrush(colors.destructive);
        if (pill)
            p->drawRoundedRect(r, 4 * s, 4 * s);
        else
            p->drawRect(r);
        QFont bold = p->font();
        bold.setBold(true);
        bold.setPixelSize(std::max(1, int(std::lround(15 * s))));
        p->setFont(bold);
        p->setPen(colors.onDestructive);
        p->drawText(r, Qt::AlignCenter, QObject::tr("Delete"));
        p->restore();
    }

    TableView* table_;
};

} // namespace

TableView::TableView(QWidget* parent) : QListView(parent), model_(new TableModel(this))
{
    setModel(model_);
    setItemDelegate(new RowDelegate(this));
    // The keyboard's row is the current index; nothing is "selected" in the item view's sense.
    setSelectionMode(QAbstractItemView::NoSelection);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    setUniformItemSizes(true);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(false);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    viewport()->setAttribute(Qt::WA_Hover, false);
    // Below the last row the list shows the scheme's background; rows draw their own surface.
    viewport()->setAutoFillBackground(true);
    applyColorScheme();
    connect(ColorScheme::shared(), &ColorScheme::changed, this, &TableView::applyColorScheme);
}

void TableView::applyColorScheme()
{
    // On the list itself: its viewport takes the list's palette, also after a style sheet above it is applied.
    QPalette pal = palette();
    pal.setColor(QPalette::Base, ColorScheme::shared()->colors().background);
    pal.setColor(QPalette::Window, ColorScheme::shared()->colors().background);
    setPalette(pal);
    viewport()->update();
}

TableView::~TableView() = default;

void TableView::setDataSource(TableViewDataSource* dataSource)
{
    dataSource_ = dataSource;
    reloadData();
}

void TableView::reloadData()
{
    revealedRow_ = swipeRow_ = pressedRow_ = -1;
    swipeOffset_ = 0;
    const int current = currentRow();
    model_->reset(dataSource_);
    // The keyboard's row stays where it was, as far as the rows reach.
    if (current >= 0 && rowCount() > 0)
        setCurrentIndex(model_->index(std::min(current, rowCount() - 1)));
}

void TableView::deleteRowsAtIndexPaths(const std::vector<IndexPath>& paths, TableViewRowAnimation)
{
    // Highest row first, so the earlier indexes stay valid.
    std::vector<int> rows;
    for (const IndexPath& p : paths)
        rows.push_back(p.row);
    std::sort(rows.rbegin(), rows.rend());
    revealedRow_ = swipeRow_ = pressedRow_ = -1;
    swipeOffset_ = 0;
    for (int row : rows)
        model_->removeRow(row);
    // What is left may show differently (the checkmark follows its recording).
    model_->refresh();
}

void TableView::reloadRowsAtIndexPaths(const std::vector<IndexPath>& paths, TableViewRowAnimation)
{
    // The rows stay, with the keyboard's row, the scroll and a revealed Delete control; only what they show is asked
    // for again (every kept row's, which costs no more than finding the ones named).
    if (!paths.empty())
        model_->refresh();
}

void TableView::insertRowsAtIndexPaths(const std::vector<IndexPath>& paths, TableViewRowAnimation)
{
    std::vector<int> rows;
    for (const IndexPath& p : paths)
        rows.push_back(p.row);
    std::sort(rows.begin(), rows.end());
    hideRevealed();
    for (int row : rows)
        model_->insertRow(row);
    model_->refresh();
}

void TableView::setEditing(bool editing, bool)
{
    if (editing == editing_)
        return;
    editing_ = editing;
    hideRevealed();
    viewport()->update();
}

int TableView::currentRow() const
{
    return currentIndex().isValid() ? currentIndex().row() : -1;
}

void TableView::setCurrentRow(int row)
{
    if (row < 0 || row >= rowCount())
        return;
    setCurrentIndex(model_->index(row));
    scrollTo(model_->index(row));
}

int TableView::rowCount() const
{
    return model_->rowCount();
}

QString TableView::rowText(int row) const
{
    return row >= 0 && row < rowCount() ? model_->cell(row).text : QString();
}

TableViewCellAccessoryType TableView::rowAccessory(int row) const
{
    return row >= 0 && row < rowCount() ? model_->cell(row).accessoryType : TableViewCellAccessoryType::None;
}

QString TableView::rowAccessibleText(int row) const
{
    return row >= 0 && row < rowCount() ? model_->data(model_->index(row), Qt::AccessibleTextRole).toString()
                                        : QString();
}

QString TableView::rowDetailText(int row) const
{
    return row >= 0 && row < rowCount() ? model_->cell(row).detailText : QString();
}

int TableView::rowHeight(int row) const
{
    return row >= 0 && row < rowCount() ? model_->rowHeight() : 0;
}

QRect TableView::rowRect(int row) const
{
    return row >= 0 && row < rowCount() ? visualRect(model_->index(row)) : QRect();
}

QRect TableView::deleteControlRect(int row) const
{
    const QRect r = rowRect(row);
    if (r.isEmpty())
        return {};
    const double s = designScale(this);
    const int w = int(std::lround(kDeleteWidth * s));
    if (editing_) {
        const int margin = int(std::lround(8 * s));
        return QRect(r.right() - w - int(std::lround(10 * s)) + 1, r.top() + margin, w, r.height() - 2 * margin);
    }
    if (row == revealedRow_)
        return QRect(r.right() - w + 1, r.top(), w, r.height());
    return {};
}

QRect TableView::detailRect(int row) const
{
    const QRect r = rowRect(row);
    if (r.isEmpty() || editing_)
        return {};
    const double s = designScale(this);
    // Right of the text, left of the checkmark's place.
    const int right = r.right() - int(std::lround(40 * s));
    const QRect detail(right - int(std::lround(36 * s)), r.top(), int(std::lround(36 * s)), r.height());
    QFont font = this->font();
    font.setPixelSize(std::max(1, int(std::lround(18 * s))));
    const int textRight = r.left() + int(std::lround(15 * s)) + QFontMetrics(font).horizontalAdvance(rowText(row));
    return detail.left() > textRight + int(std::lround(6 * s)) ? detail : QRect();
}

QRect TableView::decorationRect(int row) const
{
    const QRect detail = detailRect(row);
    if (detail.isEmpty())
        return {};
    const double s = designScale(this);
    const int width = int(std::lround(40 * s));
    const int height = int(std::lround(18 * s));
    const QRect decoration(detail.left() - int(std::lround(6 * s)) - width, detail.center().y() - height / 2, width,
                           height);
    QFont font = this->font();
    font.setPixelSize(std::max(1, int(std::lround(18 * s))));
    const QRect r = rowRect(row);
    const int textRight = r.left() + int(std::lround(15 * s)) + QFontMetrics(font).horizontalAdvance(rowText(row));
    return decoration.left() > textRight + int(std::lround(6 * s)) ? decoration : QRect();
}

int TableView::swipeOffset(int row) const
{
    if (row == swipeRow_ && swiping_)
        return swipeOffset_;
    if (row == revealedRow_)
        return int(std::lround(kDeleteWidth * designScale(this)));
    return 0;
}

void TableView::updateRow(int row)
{
    const QRect r = rowRect(row);
    if (!r.isEmpty())
        viewport()->update(r);
}

int TableView::rowAt(const QPoint& pos) const
{
    const QModelIndex index = indexAt(pos);
    return index.isValid() ? index.row() : -1;
}

void TableView::hideRevealed()
{
    const int row = revealedRow_;
    revealedRow_ = -1;
    updateRow(row);
}

void TableView::commitDelete(int row)
{
    hideRevealed();
    if (dataSource_ && row >= 0 && row < rowCount())
        dataSource_->commitEditingStyle(this, TableViewCellEditingStyle::Delete, IndexPath{0, row});
}

bool TableView::event(QEvent* event)
{
    // Escape first hides a revealed Delete control; only then does it reach the screen (as Back).
    if (event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape && revealedRow_ >= 0) {
            event->accept();
            return true;
        }
    }
    if (event->type() == QEvent::Resize) {
        // A new scale gives the rows a new height.
        const bool result = QListView::event(event);
        model_->refresh();
        scheduleDelayedItemsLayout();
        return result;
    }
    return QListView::event(event);
}

void TableView::keyPressEvent(QKeyEvent* event)
{
    const int row = currentRow();
    switch (event->key()) {
    case Qt::Key_Escape:
        if (revealedRow_ >= 0) {
            hideRevealed();
            event->accept();
            return;
        }
        break;
    case Qt::Key_Delete:
        if (row >= 0)
            commitDelete(row);
        event->accept();
        return;
    case Qt::Key_Backspace:
        // Never a deletion: Backspace is too often pressed to mean "back".
        event->accept();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        if (event->modifiers() & ~Qt::KeypadModifier)
            break;
        if (revealedRow_ >= 0)
            hideRevealed();
        else if (row >= 0 && !editing_ && dataSource_)
            dataSource_->didSelectRowAtIndexPath(this, IndexPath{0, row});
        event->accept();
        return;
    default:
        break;
    }
    hideRevealed();
    QListView::keyPressEvent(event);
}

void TableView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QListView::mousePressEvent(event);
        return;
    }
    pressPos_ = event->position().toPoint();
    swiping_ = false;
    swipeRow_ = -1;
    pressedRow_ = rowAt(pressPos_);
    if (pressedRow_ >= 0) {
        setCurrentIndex(model_->index(pressedRow_));
        updateRow(pressedRow_);
    }
    if (focusPolicy() != Qt::NoFocus)
        setFocus(Qt::MouseFocusReason);
    event->accept();
}

void TableView::mouseMoveEvent(QMouseEvent* event)
{
    if (pressedRow_ < 0 && swipeRow_ < 0) {
        event->accept();
        return;
    }
    const QPoint delta = event->position().toPoint() - pressPos_;
    const int row = swiping_ ? swipeRow_ : pressedRow_;
    if (!swiping_ && !editing_ && std::abs(delta.x()) > 10 && std::abs(delta.x()) > std::abs(delta.y())) {
        // A horizontal drag is a swipe, not a tap; it starts from where the row already is.
        swiping_ = true;
        swipeRow_ = row;
        pressedRow_ = -1;
        if (revealedRow_ != row)
            hideRevealed();
    }
    if (swiping_) {
        const int start = revealedRow_ == swipeRow_ ? int(std::lround(kDeleteWidth * designScale(this))) : 0;
        swipeOffset_ = std::clamp(start - delta.x(), 0, viewport()->width() / 2);
        updateRow(swipeRow_);
    }
    event->accept();
}

void TableView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QListView::mouseReleaseEvent(event);
        return;
    }
    const QPoint pos = event->position().toPoint();
    const int pressed = pressedRow_;
    pressedRow_ = -1;
    updateRow(pressed);
    event->accept();
    if (swiping_) {
        swiping_ = false;
        const int row = swipeRow_;
        swipeRow_ = -1;
        // Far enough to the left: the row stays open on its Delete control. Nothing is deleted by a swipe alone.
        const int previous = revealedRow_;
        revealedRow_ = swipeOffset_ >= int(std::lround(kSwipeDistance * designScale(this))) ? row : -1;
        swipeOffset_ = 0;
        updateRow(previous);
        updateRow(row);
        return;
    }
    if (pressed < 0 || rowAt(pos) != pressed)
        return;
    if (revealedRow_ >= 0) {
        // With a Delete control showing, a tap on it deletes; any other tap only hides it.
        const bool onDelete = pressed == revealedRow_ && deleteControlRect(pressed).contains(pos);
        if (onDelete)
            commitDelete(pressed);
        else
            hideRevealed();
        return;
    }
    if (editing_) {
        if (deleteControlRect(pressed).contains(pos))
            commitDelete(pressed);
        return;
    }
    if (dataSource_)
        dataSource_->didSelectRowAtIndexPath(this, IndexPath{0, pressed});
}

void TableView::mouseDoubleClickEvent(QMouseEvent* event)
{
    // A second click is another tap, handled by press and release; nothing opens an editor here.
    mousePressEvent(event);
}

void TableView::paintEvent(QPaintEvent* event)
{
    QListView::paintEvent(event);
    if (hasFocus() && rowCount() == 0) {
        QPainter p(viewport());
        drawFocusRing(p, viewport()->rect(), 4 * designScale(this), designScale(this));
    }
}

void TableView::focusInEvent(QFocusEvent* event)
{
    QListView::focusInEvent(event);
    // The keyboard always has a row to act on, so the focus always shows on one.
    if (!currentIndex().isValid() && rowCount() > 0)
        setCurrentIndex(model_->index(0));
    viewport()->update();
}

void TableView::focusOutEvent(QFocusEvent* event)
{
    QListView::focusOutEvent(event);
    viewport()->update();
}

} // namespace ui
