/*
 * Edits the number series of one pending order in a modal dialog. loadClientSeries reads the order
 * and keeps a snapshot of it in loaded_; each edit of the starting number, the books or the leaves
 * then recomputes the ending number, which the user cannot type. OK runs save, which checks the
 * numbers, hands them with the snapshot to OrderMoves::changeSeries, lists the review window again
 * and closes the dialog. loadClientSeries has to run before the dialog is used, because without it
 * save has no order to change.
 */
#include "orders/frmModifySeries.h"
#include "orders/OrderMoves.h"
#include "orders/OrderNumbering.h"
#include "orders/OrderSql.h"
#include "orders/frmReviewOrders.h"
#include "core/ChildWindows.h"
#include "core/GenModule.h"
#include "core/VbError.h"
#include "platform/Dialogs.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// Titles the failures of the save as well as those of the load.
const QString kLoadingError = QStringLiteral("Loading Error");

// Shows the stored value in a list that holds it; a value the list does not hold
// stops the loading, as a list that cannot show it must.
void showInList(QComboBox *list, const QString &value)
{
    // The match is exact once the blanks are trimmed: in a list of 1 to 30 the text 5 is found,
    // but 05 and 31 are not.
    const int i = list->findText(value.trimmed());
    if (i < 0)
        throw VbError(380, QStringLiteral("Invalid property value"));
    list->setCurrentIndex(i);
}
} // namespace

frmModifySeries::frmModifySeries(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmModifySeries"));
    setWindowTitle(QStringLiteral("Modify Order Series"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setModal(true);

    txtStartingNumber = new QLineEdit(this);
    txtStartingNumber->setObjectName(QStringLiteral("txtStartingNumber"));
    txtStartingNumber->setAlignment(Qt::AlignRight);
    txtEndingNumber = new QLineEdit(this);
    txtEndingNumber->setObjectName(QStringLiteral("txtEndingNumber"));
    txtEndingNumber->setAlignment(Qt::AlignRight);
    // Disabled because the number is derived. Code can still set the text, and save reads the
    // ending number from this box.
    txtEndingNumber->setEnabled(false);
    cmdNoOfBooks = new QComboBox(this);
    cmdNoOfBooks->setObjectName(QStringLiteral("cmdNoOfBooks"));
    for (int i = 1; i <= 30; ++i)
        cmdNoOfBooks->addItem(QString::number(i));
    // Adding entries leaves the first one chosen. With the choice cleared the text is empty and
    // reads as 0, so no number of books is assumed.
    cmdNoOfBooks->setCurrentIndex(-1);
    cmdNumOfLeaves = new QComboBox(this);
    cmdNumOfLeaves->setObjectName(QStringLiteral("cmdNumOfLeaves"));
    cmdNumOfLeaves->addItems({QStringLiteral("20"), QStringLiteral("25"), QStringLiteral("50"), QStringLiteral("100")});
    cmdNumOfLeaves->setCurrentIndex(-1);
    cmdOkey = new QPushButton(QStringLiteral("O&K"), this);
    cmdOkey->setObjectName(QStringLiteral("cmdOkey"));
    cmdOkey->setDefault(true);
    cmdCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));

    auto *Label1 = new QLabel(QStringLiteral("This window helps you to change only the series in an order. To change "
                                             "any other details please delete the order, do the changes in the "
                                             "respective sections like \"Client Register\" e.t.c."),
                              this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setWordWrap(true);

    auto *fields = new QFormLayout;
    fields->addRow(QStringLiteral("Starting Number"), txtStartingNumber);
    fields->addRow(QStringLiteral("Number Of Books"), cmdNoOfBooks);
    fields->addRow(QStringLiteral("Number Of Leaves"), cmdNumOfLeaves);
    fields->addRow(QStringLiteral("Ending Number"), txtEndingNumber);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdOkey);
    buttons->addWidget(cmdCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addLayout(fields);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    // The layout fixes the dialog at its size hint, so this minimum keeps the wrapped text from
    // making it narrow and tall.
    Label1->setMinimumWidth(340);

    setTabOrder(txtStartingNumber, cmdNoOfBooks);
    setTabOrder(cmdNoOfBooks, cmdNumOfLeaves);
    setTabOrder(cmdNumOfLeaves, cmdOkey);
    setTabOrder(cmdOkey, cmdCancel);

    // textChanged also fires when code sets the text, while activated fires only on a choice by
    // the user. loadClientSeries depends on both facts.
    connect(txtStartingNumber, &QLineEdit::textChanged, this, &frmModifySeries::txtStartingNumber_Change);
    connect(cmdNoOfBooks, &QComboBox::activated, this, &frmModifySeries::cmdNoOfBooks_Click);
    connect(cmdNumOfLeaves, &QComboBox::activated, this, &frmModifySeries::cmdNumOfLeaves_Click);
    connect(cmdOkey, &QPushButton::clicked, this, &frmModifySeries::cmdOkey_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmModifySeries::cmdCancel_Click);
}

// Defined here because the header only forward declares GenConnectionClass, and unique_ptr needs
// the whole type to delete it.
frmModifySeries::~frmModifySeries() = default;

// Makes the connection on first use and keeps it as long as the dialog lives, so the load and the
// save share one.
GenConnectionClass &frmModifySeries::connection()
{
    if (!connection_)
        connection_ = std::make_unique<GenConnectionClass>();
    return *connection_;
}

// The first number counts too, hence the minus 1: from 101, 4 books of 25 leaves end at 101 + 100
// - 1 = 200. Empty texts count as 0, so three empty boxes give -1.
double frmModifySeries::endingNumber(const QString &starting, const QString &books, const QString &leaves)
{
    return VbText::Val(starting) + VbText::Val(books) * VbText::Val(leaves) - 1;
}

void frmModifySeries::loadClientSeries(const QString &orderId)
{
    orderId_ = orderId;
    // The snapshot is cut down to the identifier first, so a missing row or a failed query leaves
    // loadedRow_ false and save can still ask where that order is.
    loaded_ = {};
    loaded_.orderId = orderId;
    loadedRow_ = false;
    try {
        setWindowTitle(QStringLiteral("Modify Order Series - [") + orderId + QLatin1Char(']'));
        RecordSetPtr rs = OrderSql::query(connection(),
                                          QStringLiteral("SELECT OrderID, SortCode, AuthorisedBy, StartingChequeNo,"
                                                         "EndChequeNo,NoOfBooks, NoOfLeaves FROM cachedorders "
                                                         "WHERE OrderID = ?"),
                                          {orderId});
        if (rs->recordCount() == 0)
            return; // no longer pending: the save says where it went
        // Set before the boxes are filled, so a value that showInList rejects is reported without
        // making save treat the order as gone.
        loadedRow_ = true;
        // The save changes the order only while it is still as loaded here.
        loaded_ = OrderMoves::listedFrom(*rs);
        // Setting the text fires the recalculation while the lists are still unchosen: a start of
        // 101 puts 100 in the ending box. The stored ending number must therefore be set after it.
        txtStartingNumber->setText(rs->textOrEmpty(QStringLiteral("StartingChequeNo")));
        txtEndingNumber->setText(rs->textOrEmpty(QStringLiteral("EndChequeNo")));
        // Choosing from code does not fire activated, so the stored ending number stays on show
        // until the user edits something.
        showInList(cmdNoOfBooks, rs->textOrEmpty(QStringLiteral("NoOfBooks")));
        showInList(cmdNumOfLeaves, rs->textOrEmpty(QStringLiteral("NoOfLeaves")));
    } catch (const VbError &e) {
        ErrorBoxes::trapped(e, kLoadingError);
    }
}

void frmModifySeries::recalcEndingNumber()
{
    txtEndingNumber->setText(
        VbText::Str(endingNumber(txtStartingNumber->text(), cmdNoOfBooks->currentText(), cmdNumOfLeaves->currentText())));
}

void frmModifySeries::txtStartingNumber_Change() { recalcEndingNumber(); }
void frmModifySeries::cmdNoOfBooks_Click() { recalcEndingNumber(); }
void frmModifySeries::cmdNumOfLeaves_Click() { recalcEndingNumber(); }

void frmModifySeries::cmdOkey_Click()
{
    // Errors stop here, so a failed save leaves the dialog open with what was typed.
    try {
        save();
    } catch (const VbError &e) {
        // An empty text: GetRecordSet showed the box already.
        if (e.number == VbError::ObjectNotSet || !e.description.isEmpty())
            ErrorBoxes::trapped(e, kLoadingError);
    }
}

void frmModifySeries::save()
{
    if (!loadedRow_) {
        // Sent, rejected or deleted before the editor opened: that, not the empty
        // boxes, is why nothing can be saved.
        const OrderMoves::Result now = OrderMoves::whereIs(connection(), loaded_);
        if (!now.done()) {
            Platform::MsgBox(now.message, Platform::vbInformation, QStringLiteral("Not Allowed"));
            return;
        }
    }
    const double starting = VbText::Val(txtStartingNumber->text());
    const double ending = VbText::Val(txtEndingNumber->text());
    const double books = VbText::Val(cmdNoOfBooks->currentText());
    // Needs at least two numbers: 101 to 101 is refused. So is an edited series without books or
    // leaves, which ends one below its start.
    if (ending <= starting) {
        Platform::MsgBox(QStringLiteral("The starting number is greater than or equal to ending number. This request "
                                        "will not be honored because its not allowed"),
                         Platform::vbInformation, QStringLiteral("Not Allowed"));
        return;
    }
    // Reached when the stored ending number is still shown but no number of books is chosen, as
    // after a load that showInList stopped. A floating-point division by zero would give infinity
    // and raise no error by itself.
    if (books == 0)
        throw VbError(11, QStringLiteral("Division by zero"));
    // Worked back from the series and not read from the list, so the four numbers agree: (200 -
    // 101 + 1) / 4 = 25.
    const double leaves = (ending - starting + 1) / books;
    using OrderNumbering::numberText;
    const OrderMoves::Result result = OrderMoves::changeSeries(
        connection(), loaded_, {numberText(starting), numberText(ending), numberText(books), numberText(leaves)},
        GenModule::SeriesType);
    if (!result.done()) {
        Platform::MsgBox(result.message, Platform::vbInformation, QStringLiteral("Not Allowed"));
        return;
    }
    // The parent is tried first, then an open review window found by its name. Without either the
    // save still counts and no list is refreshed.
    auto *review = qobject_cast<frmReviewOrders *>(parentWidget());
    if (!review)
        review = ChildWindows::findWindow<frmReviewOrders>(QStringLiteral("frmReviewOrders"));
    if (review)
        review->cmdList_Click();
    accept();
}

void frmModifySeries::cmdCancel_Click() { reject(); }
