/*
 * Wraps a Qt table widget as a read-only text grid with whole-row, single selection. The widget is
 * held through a QPointer, which turns null when Qt destroys the table together with its parent
 * widget, so the methods check it first and then do nothing or return an empty value. Columns have
 * to be set before rows, because filling rows creates cells just for the columns that exist.
 * Clicks travel the other way, from Qt signals to the grid's callbacks.
 */
#include "platform/ui/uUiGrid.h"

#include <QHeaderView>
#include <QPointer>
#include <QTableWidget>

#include "platform/ui/uUiApplication.h"
#include "platform/ui/uUiForm.h"
#include "platform/ui/uUiPrivate.h"

namespace tarvo {

struct TStringGrid::Impl {
    QPointer<QTableWidget> Table;
};

TStringGrid::TStringGrid(TForm* AParent) : FImpl(std::make_unique<Impl>()) {
    UiApplication::Initialize();
    auto* t = new QTableWidget(AParent ? NativeWindowOf(*AParent) : nullptr);
    FImpl->Table = t;
    // An explicit hide keeps Qt from showing the table along with its parent; it waits for Show.
    t->hide();
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    t->setSelectionMode(QAbstractItemView::SingleSelection);
    t->verticalHeader()->hide();
    t->horizontalHeader()->setStretchLastSection(true);
    QObject::connect(t->horizontalHeader(), &QHeaderView::sectionClicked, [this](int ACol) {
        if (OnHeaderClick) UiApplication::Guard([&] { OnHeaderClick(this, ACol); });
    });
    // Qt reports row then column; the callbacks take column then row. The handler is looked up at
    // each click, so it may be assigned after construction.
    QObject::connect(t, &QTableWidget::cellClicked, [this](int ARow, int ACol) {
        if (OnCellClick) UiApplication::Guard([&] { OnCellClick(this, ACol, ARow); });
    });
    QObject::connect(t, &QTableWidget::cellDoubleClicked, [this](int ARow, int ACol) {
        if (OnCellDblClick) UiApplication::Guard([&] { OnCellDblClick(this, ACol, ARow); });
    });
}

TStringGrid::~TStringGrid() {
    // The connected lambdas hold this, so the table must go with the grid. Deleting null is
    // harmless if the parent went first.
    delete FImpl->Table.data();
}

void TStringGrid::SetColumns(const std::vector<std::string>& ATitles) {
    QTableWidget* t = FImpl->Table.data();
    if (!t) return;
    QStringList titles;
    for (const std::string& s : ATitles)
        titles << ToQString(s);
    t->setColumnCount(int(ATitles.size()));
    t->setHorizontalHeaderLabels(titles);
}

int32_t TStringGrid::ColumnCount() const {
    return FImpl->Table ? FImpl->Table->columnCount() : 0;
}

std::string TStringGrid::ColumnTitle(int32_t ACol) const {
    QTableWidget* t = FImpl->Table.data();
    const QTableWidgetItem* h = t ? t->horizontalHeaderItem(ACol) : nullptr;
    return h ? FromQString(h->text()) : std::string();
}

void TStringGrid::SetRows(const std::vector<std::vector<std::string>>& ARows) {
    QTableWidget* t = FImpl->Table.data();
    if (!t) return;
    // The selection is kept by row index, not by content: index 4 is not reselected once only 3
    // rows remain.
    const int selected = t->currentRow();
    t->setUpdatesEnabled(false);
    t->setRowCount(int(ARows.size()));
    for (int r = 0; r < int(ARows.size()); ++r)
        for (int c = 0; c < t->columnCount(); ++c) {
            // Short rows are padded: with 3 columns and 2 strings, column 2 becomes empty. Surplus
            // strings are ignored.
            const QString text = c < int(ARows[size_t(r)].size()) ? ToQString(ARows[size_t(r)][size_t(c)]) : QString();
            if (QTableWidgetItem* it = t->item(r, c)) {
                if (it->text() != text) it->setText(text);
            } else {
                // The table takes ownership of the item.
                t->setItem(r, c, new QTableWidgetItem(text));
            }
        }
    if (selected >= 0 && selected < t->rowCount()) t->selectRow(selected);
    t->setUpdatesEnabled(true);
}

int32_t TStringGrid::RowCount() const {
    return FImpl->Table ? FImpl->Table->rowCount() : 0;
}

std::string TStringGrid::Cell(int32_t ACol, int32_t ARow) const {
    QTableWidget* t = FImpl->Table.data();
    const QTableWidgetItem* it = t ? t->item(ARow, ACol) : nullptr;
    return it ? FromQString(it->text()) : std::string();
}

int32_t TStringGrid::SelectedRow() const {
    QTableWidget* t = FImpl->Table.data();
    if (!t) return -1;
    const QList<QTableWidgetItem*> items = t->selectedItems();
    // Selection is by single row, so any selected item gives the row.
    return items.isEmpty() ? -1 : items.front()->row();
}

void TStringGrid::SelectRow(int32_t ARow) {
    QTableWidget* t = FImpl->Table.data();
    if (!t) return;
    if (ARow < 0 || ARow >= t->rowCount()) {
        t->clearSelection();
        return;
    }
    t->selectRow(ARow);
    if (QTableWidgetItem* it = t->item(ARow, 0)) t->scrollToItem(it);
}

void TStringGrid::SetBounds(const TRectF& R) {
    if (QTableWidget* t = FImpl->Table.data()) t->setGeometry(ToQRect(R).toAlignedRect());
}

TRectF TStringGrid::Bounds() const {
    if (!FImpl->Table) return {};
    const QRect g = FImpl->Table->geometry();
    // QRect::right() is left + width - 1, so the edge is computed: left 10, width 100 gives 110,
    // not 109.
    return {float(g.left()), float(g.top()), float(g.left() + g.width()), float(g.top() + g.height())};
}

void TStringGrid::SetColumnWidth(int32_t ACol, float AWidth) {
    if (QTableWidget* t = FImpl->Table.data()) t->setColumnWidth(ACol, int(AWidth));
}

void TStringGrid::Show() {
    if (QTableWidget* t = FImpl->Table.data()) {
        t->show();
        t->raise();
    }
}

void TStringGrid::Hide() {
    if (QTableWidget* t = FImpl->Table.data()) t->hide();
}

bool TStringGrid::Visible() const {
    // Also false after Show while the parent window is hidden.
    return FImpl->Table && FImpl->Table->isVisible();
}

} // namespace tarvo
