/*
 * Splits a cheque's barcode into its parts and shows them, with the name of the branch in place of
 * the sort code. cmdVerify_Click does the work: the GenModule functions take the parts from the
 * text, and a query on branches turns the sort code into a name. The button and the Enter key both
 * lead there, while OK and Escape close the window. Nothing is written to the database.
 */
#include "reports/frmVerifyCheckDetails.h"

#include "core/Barcode.h"
#include "core/GenConnectionClass.h"
#include "core/VbError.h"
#include "platform/Dialogs.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

frmVerifyCheckDetails::frmVerifyCheckDetails(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmVerifyCheckDetails"));
    setWindowTitle(QStringLiteral("Pelquin CLient - Verify Check Details"));

    // Hands back the same pointer type it was given, so each control is made, named and stored in
    // a single expression.
    auto named = [this](auto *w, const char *name) {
        w->setObjectName(QLatin1String(name));
        return w;
    };
    lblBarcodeNumber = named(new QLabel(QStringLiteral("Barcode Number "), this), "lblBarcodeNumber");
    txtBarcodeNumber = named(new QLineEdit(this), "txtBarcodeNumber");
    lblBarcodeNumber->setBuddy(txtBarcodeNumber);
    cmdVerify = named(new QPushButton(QStringLiteral("&Verify"), this), "cmdVerify");
    cmdVerify->setDefault(true);
    cmdOkey = named(new QPushButton(QStringLiteral("O&K"), this), "cmdOkey");
    fraCheckDetails = named(new QGroupBox(QStringLiteral("Check Details"), this), "fraCheckDetails");
    lblAccountNumber = named(new QLabel(QStringLiteral("Account Number"), fraCheckDetails), "lblAccountNumber");
    lblAccountNumberText = named(new QLabel(fraCheckDetails), "lblAccountNumberText");
    lblCheckNumber = named(new QLabel(QStringLiteral("Check Number/Series"), fraCheckDetails), "lblCheckNumber");
    lblCheckNumberText = named(new QLabel(fraCheckDetails), "lblCheckNumberText");
    lblSortCode = named(new QLabel(QStringLiteral("Sort Code"), fraCheckDetails), "lblSortCode");
    lblSortCodeText = named(new QLabel(fraCheckDetails), "lblSortCodeText");
    // The three result labels can be selected with the mouse so that a value can be copied, and
    // the minimum width keeps the frames the same size while they are still empty.
    for (QLabel *value : {lblAccountNumberText, lblCheckNumberText, lblSortCodeText}) {
        value->setFrameShape(QFrame::StyledPanel);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        value->setMinimumWidth(220);
    }

    auto *entry = new QHBoxLayout;
    entry->addWidget(lblBarcodeNumber);
    entry->addWidget(txtBarcodeNumber, 1);
    auto *details = new QGridLayout(fraCheckDetails);
    details->addWidget(lblAccountNumber, 0, 0);
    details->addWidget(lblAccountNumberText, 0, 1);
    details->addWidget(lblCheckNumber, 1, 0);
    details->addWidget(lblCheckNumberText, 1, 1);
    details->addWidget(lblSortCode, 2, 0);
    details->addWidget(lblSortCodeText, 2, 1);
    details->setColumnStretch(1, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cmdVerify);
    buttons->addWidget(cmdOkey);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(entry);
    layout->addWidget(fraCheckDetails);
    layout->addStretch(1);
    layout->addLayout(buttons);
    setTabOrder(txtBarcodeNumber, cmdVerify);
    setTabOrder(cmdVerify, cmdOkey);
    resize(sizeHint());

    connect(cmdVerify, &QPushButton::clicked, this, &frmVerifyCheckDetails::cmdVerify_Click);
    connect(cmdOkey, &QPushButton::clicked, this, &frmVerifyCheckDetails::cmdOkey_Click);
}

// Defaulted here, where GenConnectionClass is a complete type; the header only forward-declares
// it, and the unique_ptr member must be able to delete it.
frmVerifyCheckDetails::~frmVerifyCheckDetails() = default;

// Connects on the first verification rather than when the window opens; later ones use the same
// object.
GenConnectionClass &frmVerifyCheckDetails::connection()
{
    if (!connection_)
        connection_ = std::make_unique<GenConnectionClass>();
    return *connection_;
}

void frmVerifyCheckDetails::cmdVerify_Click()
{
    try {
        const QString s = txtBarcodeNumber->text();
        lblAccountNumberText->setText(GenModule::BarcodeAccountNumber(s));
        lblCheckNumberText->setText(GenModule::BarcodeChequeNumber(s));
        const QString sc = GenModule::BarcodeSortCode(s);
        // The sort code is bound as a value, so whatever the barcode holds is compared as data and
        // never becomes part of the statement.
        RecordSetPtr rs = connection().GetRecordSet(QStringLiteral("SELECT BranchName FROM branches WHERE SortCode = ?"),
                                                    {sc});
        // No record set means the query failed and goes to the catch below. An empty record set is
        // a normal answer: the query ran, but no branch has this sort code, and the label says so.
        if (!rs)
            throw VbError::objectNotSet();
        lblSortCodeText->setText(rs->eof() ? QStringLiteral("Unknown Sort Code Information")
                                           : rs->textOrEmpty(QStringLiteral("BranchName")));
    } catch (const VbError &) {
        // One fixed message covers every VbError raised above, whether from reading the barcode or
        // from the query; the error's own description is not shown.
        Platform::MsgBox(QStringLiteral("Invalid information read"), Platform::vbInformation,
                         QStringLiteral("Security Error"));
    }
}

void frmVerifyCheckDetails::cmdOkey_Click() { close(); }

// The Enter cases are needed although Verify is the default button, because Qt honours a default
// button only in a QDialog. Other keys go on to the base class.
void frmVerifyCheckDetails::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
        cmdOkey_Click();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Also what a scanner sends after the barcode.
        cmdVerify_Click();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}
