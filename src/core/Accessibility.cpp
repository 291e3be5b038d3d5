/*
 * Supplies the names and table cells that a screen reader announces. An event filter installed at
 * application start hands windows being shown to nameFields, which first ties captions to fields
 * through the layouts, then copies the text of tied labels into empty accessible names, and last
 * names lists after a group box or window title. Separately, makeTicksOperable marks an item view
 * so that the factory answers for it with a TickList, which hands out TickCell objects. Those
 * cells are registered with QAccessible, remembered by id and dropped when the model's structure
 * changes.
 */
#include "core/Accessibility.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAccessibleWidget>
#include <QCoreApplication>
#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHash>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPair>
#include <QPersistentModelIndex>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRadioButton>
#include <QTextDocumentFragment>
#include <QTableView>
#include <QTextEdit>
#include <QTreeView>

namespace Accessibility {

namespace {

// Decides which widgets need a name from outside. A button counts only if it is a check box or
// radio button without text, since a text of its own already names it. Null gives false, which
// tieGrid relies on when it looks up a cell where nothing starts.
bool isField(const QWidget *w)
{
    if (!w)
        return false;
    if (auto *b = qobject_cast<const QAbstractButton *>(w))
        return (qobject_cast<const QCheckBox *>(b) || qobject_cast<const QRadioButton *>(b)) && b->text().isEmpty();
    return qobject_cast<const QLineEdit *>(w) || qobject_cast<const QComboBox *>(w)
           || qobject_cast<const QAbstractSpinBox *>(w) || qobject_cast<const QTextEdit *>(w)
           || qobject_cast<const QPlainTextEdit *>(w) || qobject_cast<const QAbstractItemView *>(w);
}

// A label that already has a buddy is no caption, so ties made in a window's code stay, and a
// second pass over the same window leaves earlier ties alone. A label without speakable text, such
// as one showing a picture, is passed over too.
bool isCaption(const QWidget *w)
{
    auto *label = qobject_cast<const QLabel *>(w);
    return label && !label->buddy() && !spokenText(label).isEmpty();
}

// Fills only empty names: one set in the window's code wins, and where several labels are tied to
// one field the first visited names it.
void name(QWidget *field, const QString &text)
{
    if (field->accessibleName().isEmpty())
        field->setAccessibleName(text);
    // The inner line edit is a widget with an accessible name of its own. It is tested apart from
    // the combo, because it may still be unnamed when the combo is not.
    if (auto *combo = qobject_cast<QComboBox *>(field); combo && combo->lineEdit()
                                                       && combo->lineEdit()->accessibleName().isEmpty())
        combo->lineEdit()->setAccessibleName(text);
}

// The field an item holds: the widget itself, or the first field of a row laid
// out beside the label ("Color: [box] [Choose]").
QWidget *fieldOf(QLayoutItem *item)
{
    if (!item)
        return nullptr;
    // A widget that is no field ends the search here; its children and its own layout are not
    // entered.
    if (QWidget *w = item->widget())
        return isField(w) ? w : nullptr;
    // Depth first, in layout order: a row holding a button, a box and a second box yields the
    // first box.
    if (QLayout *inner = item->layout())
        for (int i = 0; i < inner->count(); ++i)
            if (QWidget *w = fieldOf(inner->itemAt(i)))
                return w;
    return nullptr;
}

// A field that has a name is left untied. nameFields ties before it names, so such a name came
// from the window's code or an earlier pass. The isCaption test also proves the widget is a
// QLabel, which the static_cast depends on.
void tie(QWidget *label, QWidget *field)
{
    if (!isCaption(label) || !isField(field) || !field->accessibleName().isEmpty())
        return;
    static_cast<QLabel *>(label)->setBuddy(field);
}

// The field to the right is preferred, then the one below. A label at row 2, column 0 that spans
// one row and two columns looks at {2, 2} first and, if no field starts there, at {3, 0}. The map
// is filled completely before any lookup, because a field may have been added to the grid before
// or after its label.
void tieGrid(QGridLayout *grid)
{
    // Keyed by the top-left cell of each item, so a field spanning several cells is found only
    // where it starts. Nested layouts have no widget and are left out.
    QHash<QPair<int, int>, QWidget *> at;
    for (int i = 0; i < grid->count(); ++i) {
        int r, c, rs, cs;
        grid->getItemPosition(i, &r, &c, &rs, &cs);
        if (QWidget *w = grid->itemAt(i)->widget())
            at.insert({r, c}, w);
    }
    for (int i = 0; i < grid->count(); ++i) {
        QWidget *label = grid->itemAt(i)->widget();
        if (!isCaption(label))
            continue;
        int r, c, rs, cs;
        grid->getItemPosition(i, &r, &c, &rs, &cs);
        QWidget *right = at.value({r, c + cs});
        tie(label, isField(right) ? right : at.value({r + rs, c}));
    }
}

// Ties a caption to the item directly after it, not counting spacers: caption, stretch, edit is
// tied, but caption, button, edit is not, because the button has become the previous item by then.
void tieBox(QBoxLayout *box)
{
    QWidget *previous = nullptr;
    for (int i = 0; i < box->count(); ++i) {
        QLayoutItem *item = box->itemAt(i);
        if (item->spacerItem())
            continue;
        if (previous)
            if (QWidget *field = fieldOf(item))
                tie(previous, field);
        // Null after a nested layout, so a field that follows such a row gets no caption from it.
        previous = item->widget();
    }
}

// A row whose single item spans both columns has no label item and is skipped.
void tieForm(QFormLayout *form)
{
    for (int r = 0; r < form->rowCount(); ++r) {
        QLayoutItem *label = form->itemAt(r, QFormLayout::LabelRole);
        QLayoutItem *field = form->itemAt(r, QFormLayout::FieldRole);
        if (label && field)
            tie(label->widget(), fieldOf(field));
    }
}

// Names each window once it shows, wherever it was made.
class ShowWatcher : public QObject {
public:
    using QObject::QObject;
    // A form inside an MDI frame is not a window to Qt, hence the test of its parent. The work is
    // repeated each time a window is shown again, and then touches only labels still untied and
    // names still empty. Returning false lets the event go on to the widget.
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (e->type() == QEvent::Show && o->isWidgetType()) {
            auto *w = static_cast<QWidget *>(o);
            if (w->isWindow() || qobject_cast<QMdiSubWindow *>(w->parentWidget()))
                nameFields(w);
        }
        return false;
    }
};

// Also made in the tests' children, which run a QCoreApplication: qApp would be a
// QApplication there that is none.
void watchWindows()
{
    QCoreApplication *app = QCoreApplication::instance();
    app->installEventFilter(new ShowWatcher(app));
}


// A list with check boxes, as a table: the first row of children holds the
// column headings (where the views' own focus and selection events count
// from), the cells follow row by row.
const char kTickable[] = "pelquinTickable";

// Null for a view that is neither tree nor table, such as a plain list; a heading then reports an
// empty rectangle.
QHeaderView *headingsOf(const QAbstractItemView *view)
{
    if (auto *tree = qobject_cast<const QTreeView *>(view))
        return tree->header();
    if (auto *table = qobject_cast<const QTableView *>(view))
        return table->horizontalHeader();
    return nullptr;
}

// A cell, or with no index the heading of a column.
class TickCell : public QAccessibleInterface, public QAccessibleTableCellInterface, public QAccessibleActionInterface {
public:
    // A headingColumn of 0 or more makes this a heading, and the index then goes unused. With -1
    // it is a cell and the index decides everything.
    TickCell(QAbstractItemView *view, const QModelIndex &index, int headingColumn = -1)
        : view_(view), index_(index), heading_(headingColumn)
    {
    }

    // The other methods ask this before they touch the model: the view may be gone, the column
    // count may have shrunk below the heading, or the cell's row may have been removed.
    bool isValid() const override
    {
        if (!view_ || !view_->model())
            return false;
        return heading_ >= 0 ? heading_ < view_->model()->columnCount(view_->rootIndex()) : index_.isValid();
    }
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return view_ ? view_->window()->windowHandle() : nullptr; }
    QAccessibleInterface *parent() const override { return QAccessible::queryAccessibleInterface(view_.data()); }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QAccessible::Role role() const override { return heading_ >= 0 ? QAccessible::ColumnHeader : QAccessible::Cell; }

    QString text(QAccessible::Text t) const override
    {
        if (!isValid())
            return QString();
        if (heading_ >= 0)
            return t == QAccessible::Name ? view_->model()->headerData(heading_, Qt::Horizontal).toString() : QString();
        if (t == QAccessible::Name) {
            // A text the model supplies for accessibility takes the place of the displayed one,
            // even when it is empty.
            const QVariant said = index_.data(Qt::AccessibleTextRole);
            return said.isValid() ? said.toString() : index_.data(Qt::DisplayRole).toString();
        }
        if (t == QAccessible::Description)
            return index_.data(Qt::AccessibleDescriptionRole).toString();
        return QString();
    }
    void setText(QAccessible::Text, const QString &) override {}

    QRect rect() const override
    {
        if (!isValid())
            return QRect();
        if (heading_ >= 0) {
            QHeaderView *h = headingsOf(view_);
            if (!h)
                return QRect();
            // The section position already allows for horizontal scrolling, so the rectangle
            // follows the heading as drawn.
            return QRect(h->mapToGlobal(QPoint(h->sectionViewportPosition(heading_), 0)),
                         QSize(h->sectionSize(heading_), h->height()));
        }
        const QRect r = view_->visualRect(index_);
        return r.isValid() ? QRect(view_->viewport()->mapToGlobal(r.topLeft()), r.size()) : QRect();
    }

    QAccessible::State state() const override
    {
        QAccessible::State st;
        if (!isValid()) {
            st.invalid = true;
            return st;
        }
        if (heading_ >= 0)
            return st;
        if (!view_->viewport()->rect().intersects(view_->visualRect(index_)))
            st.offscreen = true;
        const QAbstractItemView::SelectionMode mode = view_->selectionMode();
        if (mode != QAbstractItemView::NoSelection) {
            st.selectable = true;
            st.selected = isSelected();
            st.multiSelectable = mode == QAbstractItemView::MultiSelection || mode == QAbstractItemView::ExtendedSelection;
        }
        st.focusable = true;
        // Both tests are needed, since a view keeps its current item while the focus is elsewhere.
        st.focused = view_->hasFocus() && view_->currentIndex() == QModelIndex(index_);
        if (checkable()) {
            st.checkable = true;
            const auto check = Qt::CheckState(index_.data(Qt::CheckStateRole).toInt());
            st.checked = check == Qt::Checked;
            st.checkStateMixed = check == Qt::PartiallyChecked;
        }
        return st;
    }

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        // Headings get neither interface: they can be read, but not ticked or selected through an
        // action.
        if (type == QAccessible::TableCellInterface && heading_ < 0)
            return static_cast<QAccessibleTableCellInterface *>(this);
        if (type == QAccessible::ActionInterface && heading_ < 0)
            return static_cast<QAccessibleActionInterface *>(this);
        return nullptr;
    }

    bool isSelected() const override
    {
        return heading_ < 0 && view_ && view_->selectionModel() && view_->selectionModel()->isSelected(index_);
    }
    // The table's first children are its headings, so the column number is also the child number
    // of the heading.
    QList<QAccessibleInterface *> columnHeaderCells() const override
    {
        QAccessibleInterface *t = table();
        QAccessibleInterface *h = t ? t->child(columnIndex()) : nullptr;
        return h ? QList<QAccessibleInterface *>{h} : QList<QAccessibleInterface *>{};
    }
    QList<QAccessibleInterface *> rowHeaderCells() const override { return {}; }
    int columnIndex() const override { return heading_ >= 0 ? heading_ : index_.column(); }
    // A heading counts as row -1, which makes the formula in TickList::indexOfChild give (-1 + 1)
    // * columns + column, the heading's own child number.
    int rowIndex() const override { return heading_ >= 0 ? -1 : index_.row(); }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface *table() const override { return parent(); }

    QStringList actionNames() const override
    {
        // One action name serves two uses: doAction ticks or unticks a checkable cell, and turns
        // the selection of any other cell on or off.
        if (checkable() || (isValid() && view_->selectionMode() != QAbstractItemView::NoSelection))
            return {toggleAction()};
        return {};
    }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }

    void doAction(const QString &name) override
    {
        if (name != toggleAction() || !isValid())
            return;
        if (checkable()) {
            // Through the model, as the view's own click: whoever counts the ticks hears it.
            const bool on = Qt::CheckState(index_.data(Qt::CheckStateRole).toInt()) == Qt::Checked;
            // Taken before setData, because this object may be deleted during that call; from
            // there on only local values are used.
            const QAccessible::Id self = QAccessible::uniqueId(this);
            // Anything but Checked becomes Checked, so a partly checked cell is ticked first and
            // unticked by the next toggle.
            view_->model()->setData(index_, on ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
            // A listener may have made the list anew meanwhile, this cell with it.
            if (QAccessibleInterface *still = QAccessible::accessibleInterface(self)) {
                QAccessible::State changed;
                changed.checked = true;
                QAccessibleStateChangeEvent event(still, changed);
                QAccessible::updateAccessibility(&event);
            }
            return;
        }
        QItemSelectionModel *selection = view_->selectionModel();
        const QAbstractItemView::SelectionMode mode = view_->selectionMode();
        if (!selection || mode == QAbstractItemView::NoSelection)
            return;
        // Single selection has to clear the former choice along with the new one; the other modes
        // add to what is selected.
        QItemSelectionModel::SelectionFlags how =
            isSelected() ? QItemSelectionModel::Deselect
                         : (mode == QAbstractItemView::SingleSelection ? QItemSelectionModel::ClearAndSelect
                                                                        : QItemSelectionModel::Select);
        if (view_->selectionBehavior() == QAbstractItemView::SelectRows)
            how |= QItemSelectionModel::Rows;
        selection->select(index_, how);
    }

private:
    // A disabled cell is not checkable, so state, actionNames and doAction agree that it cannot be
    // ticked.
    bool checkable() const
    {
        return heading_ < 0 && index_.isValid() && (index_.flags() & Qt::ItemIsUserCheckable)
               && (index_.flags() & Qt::ItemIsEnabled);
    }

    QPointer<QAbstractItemView> view_;
    // Persistent, so it follows its item when rows come or go above it and turns invalid once that
    // item is removed. cached relies on this to notice a stale cell.
    QPersistentModelIndex index_;
    int heading_;
};

// Numbers its children row by row, headings first. With 3 columns, children 0 to 2 are headings
// and 3 to 5 are row 0; child 8 is row 8 / 3 - 1 = 1, column 8 % 3 = 2, and indexOfChild turns
// that back into (1 + 1) * 3 + 2 = 8. The two methods must stay each other's inverse, and
// childCount must include the heading row.
class TickList : public QAccessibleWidget, public QAccessibleTableInterface {
public:
    explicit TickList(QAbstractItemView *view) : QAccessibleWidget(view, QAccessible::Table) {}
    ~TickList() override { forget(); }

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TableInterface)
            return static_cast<QAccessibleTableInterface *>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    int childCount() const override { return columnCount() * (rowCount() + 1); }
    QAccessibleInterface *child(int i) const override
    {
        const int columns = columnCount();
        // Testing for zero columns also protects the division below.
        if (i < 0 || columns == 0 || i >= childCount())
            return nullptr;
        const int row = i / columns - 1;
        return row < 0 ? heading(i % columns) : cellAt(row, i % columns);
    }
    int indexOfChild(const QAccessibleInterface *iface) const override
    {
        auto *cell = dynamic_cast<const TickCell *>(iface);
        // Cells of another list are refused, as their row and column would give a plausible but
        // foreign number.
        if (!cell || !cell->isValid() || cell->table() != this)
            return -1;
        return (cell->rowIndex() + 1) * columnCount() + cell->columnIndex();
    }
    QAccessibleInterface *childAt(int x, int y) const override
    {
        // The point arrives in screen coordinates, while indexAt expects those of the viewport.
        const QModelIndex index = view()->indexAt(view()->viewport()->mapFromGlobal(QPoint(x, y)));
        return index.isValid() ? cellAt(index.row(), index.column()) : nullptr;
    }

    QAccessibleInterface *caption() const override { return nullptr; }
    QAccessibleInterface *summary() const override { return nullptr; }
    QAccessibleInterface *cellAt(int row, int column) const override
    {
        if (row < 0 || column < 0 || row >= rowCount() || column >= columnCount())
            return nullptr;
        return cached(row, column);
    }
    int columnCount() const override { return model() ? model()->columnCount(view()->rootIndex()) : 0; }
    int rowCount() const override { return model() ? model()->rowCount(view()->rootIndex()) : 0; }
    QString columnDescription(int column) const override
    {
        return model() ? model()->headerData(column, Qt::Horizontal).toString() : QString();
    }
    QString rowDescription(int) const override { return QString(); }

    int selectedCellCount() const override { return selection() ? int(selection()->selectedIndexes().size()) : 0; }
    QList<QAccessibleInterface *> selectedCells() const override
    {
        QList<QAccessibleInterface *> cells;
        if (selection())
            for (const QModelIndex &i : selection()->selectedIndexes())
                if (QAccessibleInterface *cell = cellAt(i.row(), i.column()))
                    cells << cell;
        return cells;
    }
    int selectedColumnCount() const override { return int(selectedColumns().size()); }
    int selectedRowCount() const override { return int(selectedRows().size()); }
    QList<int> selectedColumns() const override
    {
        QList<int> columns;
        if (selection())
            for (const QModelIndex &i : selection()->selectedColumns())
                columns << i.column();
        return columns;
    }
    // Qt reports only rows selected in full here, so a single selected cell adds to
    // selectedCellCount but not to the rows. selectedColumns works the same way.
    QList<int> selectedRows() const override
    {
        QList<int> rows;
        if (selection())
            for (const QModelIndex &i : selection()->selectedRows())
                rows << i.row();
        return rows;
    }
    bool isColumnSelected(int column) const override
    {
        return selection() && selection()->isColumnSelected(column, view()->rootIndex());
    }
    bool isRowSelected(int row) const override { return selection() && selection()->isRowSelected(row, view()->rootIndex()); }
    bool selectRow(int row) override { return select(row, 0, QItemSelectionModel::Select | QItemSelectionModel::Rows); }
    bool selectColumn(int column) override
    {
        return select(0, column, QItemSelectionModel::Select | QItemSelectionModel::Columns);
    }
    bool unselectRow(int row) override { return select(row, 0, QItemSelectionModel::Deselect | QItemSelectionModel::Rows); }
    bool unselectColumn(int column) override
    {
        return select(0, column, QItemSelectionModel::Deselect | QItemSelectionModel::Columns);
    }

    // Rows come and go as the list is read: the cells are made again as asked
    // for. A changed value or tick leaves them be.
    void modelChange(QAccessibleTableModelChangeEvent *event) override
    {
        if (event->modelChangeType() != QAccessibleTableModelChangeEvent::DataChanged)
            forget();
    }

private:
    QAbstractItemView *view() const { return static_cast<QAbstractItemView *>(widget()); }
    QAbstractItemModel *model() const { return view()->model(); }
    QItemSelectionModel *selection() const { return view()->selectionModel(); }

    // Callers pass one index of the row or column, and the Rows or Columns flag widens it to the
    // whole. False means that nothing was attempted: no model, no selection allowed, or no such
    // index.
    bool select(int row, int column, QItemSelectionModel::SelectionFlags how)
    {
        const QAbstractItemView::SelectionMode mode = view()->selectionMode();
        if (!selection() || !model() || mode == QAbstractItemView::NoSelection)
            return false;
        const QModelIndex index = model()->index(row, column, view()->rootIndex());
        if (!index.isValid())
            return false;
        // Without Clear a second row would join the first in a list meant to hold one choice.
        // Deselecting needs no such step.
        if (mode == QAbstractItemView::SingleSelection && (how & QItemSelectionModel::Select))
            how |= QItemSelectionModel::Clear;
        selection()->select(index, how);
        return true;
    }

    QAccessibleInterface *heading(int column) const { return cached(-1, column); }
    // Hands out the same object for a position as long as it still fits, so that a reader's ids
    // stay good between calls. Row -1 is the key of a heading.
    QAccessibleInterface *cached(int row, int column) const
    {
        const QPair<int, int> key(row, column);
        if (auto it = cells_.constFind(key); it != cells_.cend()) {
            // A cell whose row moved since (rows removed above it) is made anew.
            auto *cell = dynamic_cast<TickCell *>(QAccessible::accessibleInterface(*it));
            // If row 2 is removed, the cell stored under row 5 now reports row 4; it is deleted,
            // and a new one is made for the item now at row 5.
            if (cell && cell->isValid() && cell->rowIndex() == row && cell->columnIndex() == column)
                return cell;
            if (cell)
                QAccessible::deleteAccessibleInterface(*it);
        }
        auto *cell = row < 0 ? new TickCell(view(), QModelIndex(), column)
                             : new TickCell(view(), model()->index(row, column, view()->rootIndex()));
        cells_.insert(key, QAccessible::registerAccessibleInterface(cell));
        return cell;
    }
    // The cells belong to QAccessible's registry, so they are deleted by id. The cast leaves out
    // ids that no longer lead to a TickCell.
    void forget()
    {
        for (QAccessible::Id id : std::as_const(cells_))
            if (dynamic_cast<TickCell *>(QAccessible::accessibleInterface(id)))
                QAccessible::deleteAccessibleInterface(id);
        cells_.clear();
    }

    mutable QHash<QPair<int, int>, QAccessible::Id> cells_;
};

// Returning null for other objects lets Qt go on to its remaining factories, so unmarked views
// keep their usual interface.
QAccessibleInterface *tickListFactory(const QString &, QObject *object)
{
    auto *view = qobject_cast<QAbstractItemView *>(object);
    return view && view->property(kTickable).toBool() ? new TickList(view) : nullptr;
}

} // namespace

void makeTicksOperable(QAbstractItemView *view)
{
    // The static makes the installation happen once, however many lists are marked.
    static const bool installed = (QAccessible::installFactory(tickListFactory), true);
    Q_UNUSED(installed);
    // Must precede the query below: the factory reads this property, and a view without an
    // interface gets its TickList from that very query.
    view->setProperty(kTickable, true);
    // Setting the model, while a reader listened, may have made Qt's own interface already.
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(view);
    if (iface && !dynamic_cast<TickList *>(iface))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(iface));
}

// Markup is turned into plain text before the access marks go; the other way round "&lt;" would
// lose its ampersand and be read as "lt;".
QString spokenText(const QLabel *label)
{
    QString text = label->text();
    if (label->textFormat() == Qt::RichText
        || (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(text)))
        text = QTextDocumentFragment::fromHtml(text).toPlainText();
    QString spoken;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Skips the mark and keeps the character after it: "Save && &Exit" becomes "Save & Exit".
        // An ampersand at the very end has nothing to mark and stays.
        if (text[i] == QLatin1Char('&') && i + 1 < text.size())
            ++i;
        spoken += text[i];
    }
    return spoken.simplified();
}

// The order of the passes sets the precedence: labels are tied, then tied labels name their
// fields, and only lists still unnamed take a title. Running the list pass earlier would let a
// group title displace a list's own label.
void nameFields(QWidget *window)
{
    if (!window)
        return;
    QList<QLayout *> layouts = window->findChildren<QLayout *>();
    if (window->layout() && !layouts.contains(window->layout()))
        layouts.prepend(window->layout());
    for (QLayout *l : layouts) {
        if (auto *grid = qobject_cast<QGridLayout *>(l))
            tieGrid(grid);
        else if (auto *form = qobject_cast<QFormLayout *>(l))
            tieForm(form);
        else if (auto *box = qobject_cast<QBoxLayout *>(l))
            tieBox(box);
    }
    for (QLabel *label : window->findChildren<QLabel *>())
        if (label->buddy() && isField(label->buddy()))
            name(label->buddy(), spokenText(label));
    // A combo named in its window's code: its typing box says the same.
    for (QComboBox *combo : window->findChildren<QComboBox *>())
        if (!combo->accessibleName().isEmpty())
            name(combo, combo->accessibleName());
    // A list with no label of its own is the list of its group box, or of its window.
    for (QAbstractItemView *view : window->findChildren<QAbstractItemView *>()) {
        // Views under another top-level window, such as a popup, would otherwise take this
        // window's title. Comparing window() on both sides also holds for a form in an MDI frame,
        // where both give the main window.
        if (!view->accessibleName().isEmpty() || qobject_cast<QComboBox *>(view->parentWidget())
            || view->window() != window->window())
            continue;
        QString caption;
        // Climbs outwards until a title is found; a group box with an empty title is passed over.
        // A window title is cut at the first " - ", so "Users - North" gives "Users". The climb
        // ends at the given window, which keeps the titles of an enclosing frame or main window
        // out.
        for (QWidget *p = view->parentWidget(); p && caption.isEmpty(); p = p->parentWidget()) {
            if (auto *box = qobject_cast<QGroupBox *>(p))
                caption = box->title();
            else if (p == window || p->isWindow())
                caption = p->windowTitle().section(QStringLiteral(" - "), 0, 0);
            if (p == window)
                break;
        }
        caption.remove(QLatin1Char('&'));
        if (!caption.trimmed().isEmpty())
            view->setAccessibleName(caption.trimmed());
    }
}

} // namespace Accessibility

namespace {
// The macro below builds an identifier from the name it is given, so it needs a plain function
// name without a namespace.
void nameFieldsOfEveryWindow() { Accessibility::watchWindows(); }
} // namespace
// Runs while the application object is being constructed, so the filter is in place before a
// window can be shown.
Q_COREAPP_STARTUP_FUNCTION(nameFieldsOfEveryWindow)
