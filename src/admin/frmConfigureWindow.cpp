/*
 * Shows the program's local settings on four tabs and writes them back to the ini store. The
 * constructor builds the widgets, and Form_Load then fills them through ReadIni, with a fallback
 * for each key. Saving is split: the database, help, bank and series groups each have their own
 * Accept handler, while OK saves the remaining fields and closes the window. Each of these
 * handlers passes its entered values to iniValuesWritable before its first WriteIni, so a refused
 * value leaves that group's keys as they were. The help colour has no editable text and is held in
 * helpColour_ between loading, choosing and saving.
 */
#include "admin/frmConfigureWindow.h"
#include "admin/AdminCommon.h"
#include "admin/frmSystemConfigurator.h"
#include "core/GenConnectionClass.h"
#include "core/GenModule.h"
#include "core/Settings.h"
#include "dispatch/ImportWithoutSeries.h"
#include "core/VbError.h"
#include "platform/Dialogs.h"
#include "records/RecordsCommon.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

using GenModule::ReadIni;
using GenModule::WriteIni;

namespace {

// The system colour of tool-tip backgrounds, HelpColor's default.
constexpr qint64 kToolTipColour = -2147483624; // 0x80000018

// Turns a stored colour number into a QColor. Red sits in the lowest byte, then green, then blue:
// 33023 gives red 255, green 128, blue 0. The palette's tool-tip colour stands in for whatever is
// not a plain colour, so the caller gets a usable colour even from an empty or damaged setting.
QColor colourOf(const QString &value)
{
    bool ok = false;
    const qint64 n = value.trimmed().toLongLong(&ok);
    // System colours are negative numbers here and have no red, green and blue bytes to split, so
    // they must be caught before the masks below. Values above 0xFFFFFF would lose their upper
    // bits in the same way.
    if (!ok || n == kToolTipColour || n < 0 || n > 0xFFFFFF)
        return QGuiApplication::palette().color(QPalette::ToolTipBase);
    return QColor(int(n & 0xFF), int((n >> 8) & 0xFF), int((n >> 16) & 0xFF));
}

// The inverse of colourOf, with the same byte order: red 255, green 128, blue 0 becomes 255 + 128
// * 256 = "33023". The two must change together, or a saved colour comes back with red and blue
// exchanged.
QString colourNumber(const QColor &c)
{
    return QString::number(qint64(c.red()) | (qint64(c.green()) << 8) | (qint64(c.blue()) << 16));
}

// The stored form of a check box. The tick helper in Form_Load reads it back as a number, where
// anything but zero means ticked.
QString flag(const QCheckBox *c) { return c->isChecked() ? QStringLiteral("1") : QStringLiteral("0"); }

} // namespace

// The printer's mailboxes are the bank's to enter: a made-up default would be
// written back on OK and the orders mailed to nobody.
QString frmConfigureWindow::defaultOrderMailbox() { return QString(); }
QString frmConfigureWindow::defaultBackupMailbox() { return QString(); }

// Builds the tabs, connects the buttons and loads the settings last. The order in which tabs are
// added matters beyond looks: enterButton picks the Accept button by tab index (0 database, 1
// help, 2 branch), so a tab inserted or moved here needs the same change there.
frmConfigureWindow::frmConfigureWindow(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmConfigureWindow"));
    setWindowTitle(Records::captionWithUser(QStringLiteral("Window configuration settings")));
    // Closing the window also destroys it, so an instance has to be created with new, and a
    // pointer to it must not be used after the close.
    setAttribute(Qt::WA_DeleteOnClose);

    stbWindowConfiguration = new QTabWidget(this);
    stbWindowConfiguration->setObjectName(QStringLiteral("stbWindowConfiguration"));

    // Database settings
    auto *dbTab = new QWidget(stbWindowConfiguration);
    auto *dbFrame = new QGroupBox(QStringLiteral("Database Configurations"), dbTab);
    txtDatabaseIP = Admin::makeBox(dbFrame, "txtDatabaseIP");
    txtDatabaseIP->setToolTip(QStringLiteral("Enter the IP number of the computer the database is residing"));
    txtDSN = Admin::makeBox(dbFrame, "txtDSN");
    auto *dbForm = new QFormLayout(dbFrame);
    dbForm->addRow(QStringLiteral("Database IP Number"), txtDatabaseIP);
    dbForm->addRow(QStringLiteral("File DSN Name"), txtDSN);
    // No account or password: each user logs on to the server as himself.
    cmdAcceptDB = Admin::makeButton(dbFrame, "cmdAcceptDB", "&Accept");
    dbForm->addRow(QString(), cmdAcceptDB);
    auto *dbLayout = new QVBoxLayout(dbTab);
    dbLayout->addWidget(dbFrame);
    dbLayout->addStretch(1);
    stbWindowConfiguration->addTab(dbTab, QStringLiteral("&Database settings"));

    // Help and assistance
    auto *helpTab = new QWidget(stbWindowConfiguration);
    auto *helpFrame = new QGroupBox(QStringLiteral("Pelquin assistant"), helpTab);
    cboShowAss = Admin::makeCombo(helpFrame, "cboShowAss", {QStringLiteral("No"), QStringLiteral("Yes")});
    cboShowAss->setToolTip(QStringLiteral("Do you wish to show the help assistant?"));
    cboPosition = Admin::makeCombo(helpFrame, "cboPosition",
                            {QStringLiteral("Bottom Left"), QStringLiteral("Bottom Right"), QStringLiteral("Top Left"),
                             QStringLiteral("Top Right")});
    cboPosition->setToolTip(QStringLiteral("This will display the office assistant at this position in the MDI"));
    txtColor = Admin::makeBox(helpFrame, "txtColor");
    // The box serves as a colour swatch: showHelpColour paints its background, and the value
    // itself lives in helpColour_. Nothing can be typed into it and it takes no focus, so the
    // button beside it is the way to change the colour.
    txtColor->setReadOnly(true);
    txtColor->setFocusPolicy(Qt::NoFocus);
    QPushButton *cmdColor = Admin::makeButton(helpFrame, "cmdColor", "+");
    cboAlert = Admin::makeCombo(helpFrame, "cboAlert", {QStringLiteral("Yes"), QStringLiteral("No")});
    // Created without a parent: the form layout takes the row over when it is added below. The
    // other nested layouts in this constructor are handed over in the same way.
    auto *colourRow = new QHBoxLayout;
    colourRow->addWidget(txtColor, 1);
    colourRow->addWidget(cmdColor);
    auto *helpForm = new QFormLayout(helpFrame);
    helpForm->addRow(QStringLiteral("Show help assistant?"), cboShowAss);
    helpForm->addRow(QStringLiteral("Postion"), cboPosition);
    helpForm->addRow(QStringLiteral("Color"), colourRow);
    helpForm->addRow(QStringLiteral("Show alert window"), cboAlert);
    cmdAccept = Admin::makeButton(helpFrame, "cmdAccept", "&Accept");
    helpForm->addRow(QString(), cmdAccept);
    auto *helpLayout = new QVBoxLayout(helpTab);
    helpLayout->addWidget(helpFrame);
    helpLayout->addStretch(1);
    stbWindowConfiguration->addTab(helpTab, QStringLiteral("He&lp and Assistance"));

    // Branch details
    auto *branchTab = new QWidget(stbWindowConfiguration);
    // The two frames are members because enterButton asks which of them holds the focus. A field
    // moved out of its frame no longer leads Enter to that frame's Accept button.
    bankFrame = new QGroupBox(QStringLiteral("Bank and Branch"), branchTab);
    txtBankName = Admin::makeBox(bankFrame, "txtBankName");
    txtBankInitials = Admin::makeBox(bankFrame, "txtBankInitials");
    txtSortCode = Admin::makeBox(bankFrame, "txtSortCode");
    auto *bankForm = new QFormLayout(bankFrame);
    bankForm->addRow(QStringLiteral("Bank Name"), txtBankName);
    bankForm->addRow(QStringLiteral("Bank Initials"), txtBankInitials);
    bankForm->addRow(QStringLiteral("Sort Code"), txtSortCode);
    cmdAcceptBank = Admin::makeButton(bankFrame, "cmdAcceptBank", "&Accept");
    bankForm->addRow(QString(), cmdAcceptBank);
    seriesFrame = new QGroupBox(QStringLiteral("Series and ordering"), branchTab);
    cboSeries = Admin::makeCombo(seriesFrame, "cboSeries",
                          {QStringLiteral("Account Type Running"), QStringLiteral("Individual"),
                           QStringLiteral("Running")});
    cmdSeriesAccept = Admin::makeButton(seriesFrame, "cmdSeriesAccept", "Accept");
    auto *seriesLayout = new QVBoxLayout(seriesFrame);
    seriesLayout->addWidget(new QLabel(QStringLiteral("Choose how order series is calculated."), seriesFrame));
    auto *seriesRow = new QHBoxLayout;
    seriesRow->addWidget(cboSeries, 1);
    seriesRow->addWidget(cmdSeriesAccept);
    seriesLayout->addLayout(seriesRow);
    // This box and the three check boxes sit outside both frames and have no Accept button of
    // their own; cmdOk_Click saves them.
    txtAccountNumberSize = Admin::makeBox(branchTab, "txtAccountNumberSize");
    chkAppendZeros = Admin::makeCheck(branchTab, "chkAppendZeros", "Append Zeros '0' s");
    chkSendForThisBranchOnly = Admin::makeCheck(branchTab, "chkSendForThisBranchOnly", "Send Orders In This Branch Only");
    chkAutomateOrders = Admin::makeCheck(branchTab, "chkAutomateOrders", "Automate Orders Receiving Without Series");
    auto *sizeForm = new QFormLayout;
    sizeForm->addRow(QStringLiteral("Account Number Size"), txtAccountNumberSize);
    auto *branchLayout = new QVBoxLayout(branchTab);
    auto *frames = new QHBoxLayout;
    frames->addWidget(bankFrame, 1);
    frames->addWidget(seriesFrame, 1);
    branchLayout->addLayout(frames);
    branchLayout->addLayout(sizeForm);
    branchLayout->addWidget(chkAppendZeros);
    branchLayout->addWidget(chkSendForThisBranchOnly);
    branchLayout->addWidget(chkAutomateOrders);
    branchLayout->addStretch(1);
    stbWindowConfiguration->addTab(branchTab, QStringLiteral("Branch details"));

    // Other details
    auto *otherTab = new QWidget(stbWindowConfiguration);
    txtPelqEmail = Admin::makeBox(otherTab, "txtPelqEmail");
    txtCCFields = Admin::makeBox(otherTab, "txtCCFields");
    txtBCCFields = Admin::makeBox(otherTab, "txtBCCFields");
    auto *otherForm = new QFormLayout;
    otherForm->addRow(QStringLiteral("Pelq Email"), txtPelqEmail);
    otherForm->addRow(QStringLiteral("CC Fields"), txtCCFields);
    otherForm->addRow(QStringLiteral("BCC Fields"), txtBCCFields);
    auto *newClientFrame = new QGroupBox(QStringLiteral("New clients of imports without series"), otherTab);
    const auto choice = [newClientFrame](const char *name) {
        auto *c = new QComboBox(newClientFrame);
        c->setObjectName(QLatin1String(name));
        // Two of these lists come from the database, so their longest entry is not known here. A
        // width of about sixteen characters keeps a long name from stretching the window.
        c->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        c->setMinimumContentsLength(16);
        return c;
    };
    cboImportAccountType = choice("cboImportAccountType");
    cboImportCurrency = choice("cboImportCurrency");
    cboImportBookSize = choice("cboImportBookSize");
    auto *newClientForm = new QFormLayout(newClientFrame);
    newClientForm->addRow(QStringLiteral("Account Type"), cboImportAccountType);
    newClientForm->addRow(QStringLiteral("Currency"), cboImportCurrency);
    newClientForm->addRow(QStringLiteral("Book Size"), cboImportBookSize);
    auto *otherLayout = new QVBoxLayout(otherTab);
    otherLayout->addLayout(otherForm);
    otherLayout->addWidget(newClientFrame);
    otherLayout->addStretch(1);
    stbWindowConfiguration->addTab(otherTab, QStringLiteral("Other Details"));

    QPushButton *cmdUseWizard = Admin::makeButton(this, "cmdUseWizard", "Use Wizard");
    cmdOk = Admin::makeButton(this, "cmdOk", "O&K");
    auto *foot = new QHBoxLayout;
    foot->addWidget(cmdUseWizard);
    foot->addStretch(1);
    foot->addWidget(cmdOk);
    auto *outer = new QVBoxLayout(this);
    outer->addWidget(stbWindowConfiguration, 1);
    outer->addLayout(foot);
    resize(sizeHint());

    connect(cmdAcceptDB, &QPushButton::clicked, this, &frmConfigureWindow::cmdAcceptDB_Click);
    connect(cmdAccept, &QPushButton::clicked, this, &frmConfigureWindow::cmdAccept_Click);
    connect(cmdAcceptBank, &QPushButton::clicked, this, &frmConfigureWindow::cmdAcceptBank_Click);
    connect(cmdSeriesAccept, &QPushButton::clicked, this, &frmConfigureWindow::cmdSeriesAccept_Click);
    connect(cmdOk, &QPushButton::clicked, this, &frmConfigureWindow::cmdOk_Click);
    connect(cmdColor, &QPushButton::clicked, this, &frmConfigureWindow::cmdColor_Click);
    connect(cmdUseWizard, &QPushButton::clicked, this, &frmConfigureWindow::cmdUseWizard_Click);

    // Has to come after every widget exists, since it writes to them directly. The connections
    // above listen to button clicks alone, so filling the fields sets off no handler.
    Form_Load();
}

// Fills the fields from the ini store. A fallback shown here is more than a display: the next
// Accept or OK that covers the field writes it as the setting. With no AccountSize stored, for
// example, the box shows 10 and OK saves "10".
void frmConfigureWindow::Form_Load()
{
    auto tick = [](QCheckBox *box, const char *key, const char *fallback) {
        box->setChecked(VbText::Val(ReadIni(QLatin1String(key), QLatin1String(fallback))) != 0);
    };
    txtDatabaseIP->setText(ReadIni(QStringLiteral("DBipNum"), QStringLiteral("127.0.0.1")));
    txtDSN->setText(ReadIni(QStringLiteral("fileDSN"), QStringLiteral("tarvo_client")));
    cboSeries->setCurrentText(ReadIni(QStringLiteral("SeriesType"), QStringLiteral("Individual")));
    txtBankInitials->setText(ReadIni(QStringLiteral("bankInitials"), QString()));
    txtSortCode->setText(ReadIni(QStringLiteral("sortCode"), QString()));
    txtBankName->setText(ReadIni(QStringLiteral("bankName"), QString()));
    tick(chkSendForThisBranchOnly, "Send For This Branch Only", "1");
    tick(chkAutomateOrders, "Automate Orders Receiving Without Series", "1");
    txtBCCFields->setText(ReadIni(QStringLiteral("BCCFields"), defaultBackupMailbox()));
    txtCCFields->setText(ReadIni(QStringLiteral("CCFields"), defaultOrderMailbox()));
    txtPelqEmail->setText(ReadIni(QStringLiteral("PelqEmail"), defaultOrderMailbox()));
    txtAccountNumberSize->setText(ReadIni(QStringLiteral("AccountSize"), QStringLiteral("10")));
    tick(chkAppendZeros, "AppendZeros", "1");
    // These three boxes get their entries and their current choice together, because the saved
    // value may be missing from the list.
    fillNewClientChoices();

    // The help tab shows the values in force too, so that Accept there does not
    // write blanks over them.
    cboShowAss->setCurrentText(ReadIni(QStringLiteral("ShowHelp"), QStringLiteral("Yes")));
    cboPosition->setCurrentText(ReadIni(QStringLiteral("HelpPosition"), QStringLiteral("Bottom Left")));
    // Kept as the stored text, not as a colour. Unless another colour is chosen, Accept writes the
    // same number back, so the system tool-tip colour stays a system colour and is not frozen into
    // its present shade.
    helpColour_ = ReadIni(QStringLiteral("HelpColor"), QString::number(kToolTipColour));
    cboAlert->setCurrentText(ReadIni(QStringLiteral("Alert"), QStringLiteral("No")));
    showHelpColour();
}

// Offers the account types and currencies found in the database, and a fixed list of book sizes,
// each with the value now in force selected. With the connection closed, or a query that yields no
// record set, the list holds just the value in force, so the window can still be opened and saved
// offline.
void frmConfigureWindow::fillNewClientChoices()
{
    const ImportWithoutSeries::NewClient current = ImportWithoutSeries::NewClient::fromSettings();
    QStringList types, currencies;
    GenConnectionClass &c = GenModule::sharedConnection();
    if (c.isOpen()) {
        // DISTINCT lists a type once even if several rows carry it. The test against '' drops
        // blank names, and NULL ones too, since a comparison with NULL is not true.
        if (RecordSetPtr rs = c.GetRecordSet(QStringLiteral("SELECT DISTINCT AccountType FROM accounttypes WHERE "
                                                            "AccountType <> '' ORDER BY AccountType")))
            for (; !rs->eof(); rs->moveNext())
                types << rs->field(QStringLiteral("AccountType")).toString();
        if (RecordSetPtr rs = c.GetRecordSet(QStringLiteral("SELECT CurrencyName FROM currencies WHERE CurrencyName "
                                                            "<> '' ORDER BY CurrencyName")))
            for (; !rs->eof(); rs->moveNext())
                currencies << rs->field(QStringLiteral("CurrencyName")).toString();
    }
    const auto fill = [](QComboBox *box, QStringList items, const QString &value) {
        // These boxes are not editable, so setCurrentText can select only an entry that is
        // present. Without this line a saved currency since removed from the table would leave the
        // first entry selected, and OK would silently save that one instead. The comparison is
        // case-sensitive.
        if (!items.contains(value))
            items.prepend(value);
        box->clear();
        box->addItems(items);
        box->setCurrentText(value);
    };
    fill(cboImportAccountType, types, current.accountType);
    fill(cboImportCurrency, currencies, current.currency);
    fill(cboImportBookSize,
         {QStringLiteral("Very Small"), QStringLiteral("Small"), QStringLiteral("Medium"), QStringLiteral("Large")},
         current.bookSize);
}

// Repaints the swatch from helpColour_; call it after each change of that member. The palette is
// copied, altered and set again so that the box's other colours stay as they are.
void frmConfigureWindow::showHelpColour()
{
    QPalette p = txtColor->palette();
    p.setColor(QPalette::Base, colourOf(helpColour_));
    txtColor->setPalette(p);
}

// Tests both values before writing either, so a refusal cannot leave a new address beside an old
// DSN. The test and the write must use the same trimmed text, or what is stored is not what was
// checked. The other Accept handlers follow the same pattern.
void frmConfigureWindow::cmdAcceptDB_Click()
{
    if (!GenModule::iniValuesWritable({{QStringLiteral("Database IP Number"), txtDatabaseIP->text().trimmed()},
                                       {QStringLiteral("File DSN Name"), txtDSN->text().trimmed()}}))
        return;
    WriteIni(QStringLiteral("DBipNum"), txtDatabaseIP->text().trimmed());
    WriteIni(QStringLiteral("fileDSN"), txtDSN->text().trimmed());
}

void frmConfigureWindow::cmdAccept_Click()
{
    if (!GenModule::iniValuesWritable({{QStringLiteral("Show help assistant?"), cboShowAss->currentText().trimmed()},
                                       {QStringLiteral("Position"), cboPosition->currentText().trimmed()},
                                       {QStringLiteral("Show alert window"), cboAlert->currentText().trimmed()}}))
        return;
    WriteIni(QStringLiteral("ShowHelp"), cboShowAss->currentText().trimmed());
    WriteIni(QStringLiteral("HelpPosition"), cboPosition->currentText().trimmed());
    // Not among the values tested above, as it is not typed in: it is either the text loaded by
    // Form_Load or the digits made by colourNumber.
    WriteIni(QStringLiteral("HelpColor"), helpColour_.trimmed());
    WriteIni(QStringLiteral("Alert"), cboAlert->currentText().trimmed());
}

void frmConfigureWindow::cmdAcceptBank_Click()
{
    if (!GenModule::iniValuesWritable({{QStringLiteral("Bank Initials"), txtBankInitials->text().trimmed()},
                                       {QStringLiteral("Sort Code"), txtSortCode->text().trimmed()},
                                       {QStringLiteral("Bank Name"), txtBankName->text().trimmed()}}))
        return;
    WriteIni(QStringLiteral("bankInitials"), txtBankInitials->text().trimmed());
    WriteIni(QStringLiteral("sortCode"), txtSortCode->text().trimmed());
    WriteIni(QStringLiteral("bankName"), txtBankName->text().trimmed());
}

void frmConfigureWindow::cmdSeriesAccept_Click()
{
    if (!GenModule::iniValuesWritable({{QStringLiteral("Series"), cboSeries->currentText().trimmed()}}))
        return;
    WriteIni(QStringLiteral("SeriesType"), cboSeries->currentText().trimmed());
}

// Saves the Other Details tab and the part of the branch tab outside its two frames, then closes.
// Edits to the database, help, bank and series groups are not written here; they are lost on
// closing unless their own Accept was pressed.
void frmConfigureWindow::cmdOk_Click()
{
    // The window stays open on a refusal, so that the value can be mended.
    if (!GenModule::iniValuesWritable({{QStringLiteral("Pelq Email"), txtPelqEmail->text().trimmed()},
                                       {QStringLiteral("CC Fields"), txtCCFields->text().trimmed()},
                                       {QStringLiteral("BCC Fields"), txtBCCFields->text().trimmed()},
                                       {QStringLiteral("Account Number Size"), txtAccountNumberSize->text().trimmed()},
                                       {QStringLiteral("Account Type"), cboImportAccountType->currentText()},
                                       {QStringLiteral("Currency"), cboImportCurrency->currentText()},
                                       {QStringLiteral("Book Size"), cboImportBookSize->currentText()}}))
        return;
    WriteIni(QStringLiteral("PelqEmail"), txtPelqEmail->text().trimmed());
    WriteIni(QStringLiteral("CCFields"), txtCCFields->text().trimmed());
    WriteIni(QStringLiteral("BCCFields"), txtBCCFields->text().trimmed());
    WriteIni(QStringLiteral("AccountSize"), txtAccountNumberSize->text().trimmed());
    // The three check boxes need no test beforehand, because flag yields nothing but "1" or "0".
    WriteIni(QStringLiteral("AppendZeros"), flag(chkAppendZeros));
    WriteIni(QStringLiteral("Send For This Branch Only"), flag(chkSendForThisBranchOnly));
    WriteIni(QStringLiteral("Automate Orders Receiving Without Series"), flag(chkAutomateOrders));
    WriteIni(QStringLiteral("ImportAccountType"), cboImportAccountType->currentText());
    WriteIni(QStringLiteral("ImportCurrency"), cboImportCurrency->currentText());
    WriteIni(QStringLiteral("ImportBookSize"), cboImportBookSize->currentText());
    close();
}

// Changes the colour in memory and on the swatch. It reaches the ini store when Accept on the help
// tab is pressed, so closing the window before that drops the choice. The dialog opens on the
// colour now shown.
void frmConfigureWindow::cmdColor_Click()
{
    // Cancelling the dialog keeps the colour shown.
    if (const auto chosen = Platform::dialogs().chooseColor(colourOf(helpColour_), QString())) {
        helpColour_ = colourNumber(*chosen);
        showHelpColour();
    }
}

void frmConfigureWindow::cmdUseWizard_Click() { frmSystemConfigurator::showWizard(); }

// Escape closes without saving, though groups already accepted stay written. Enter presses the
// button that enterButton names; where it names none, the key is consumed without effect. Other
// keys go on to QWidget.
void frmConfigureWindow::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (QPushButton *button = enterButton())
            button->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Finds the button Enter should press, or nullptr for none. A focused button comes first: with the
// focus on OK and the database tab in front, Enter means OK and not that tab's Accept. Otherwise
// the tab in front decides.
QPushButton *frmConfigureWindow::enterButton() const
{
    // Choosing a tab moves the focus onto it, so the focus is on the tab in front
    // or on the buttons below the tabs.
    QWidget *focus = focusWidget();
    if (auto *button = qobject_cast<QPushButton *>(focus); button && button->isEnabled())
        return button;
    switch (stbWindowConfiguration->currentIndex()) {
    case 0:
        return cmdAcceptDB;
    case 1:
        return cmdAccept;
    case 2:
        // This tab has two Accept buttons, so the frame around the focused field chooses between
        // them: Sort Code leads to cmdAcceptBank, the series box to cmdSeriesAccept. From the
        // account size or a check box, which lie in neither frame, Enter presses nothing.
        if (focus && bankFrame->isAncestorOf(focus))
            return cmdAcceptBank;
        if (focus && seriesFrame->isAncestorOf(focus))
            return cmdSeriesAccept;
        return nullptr;
    // The Other Details tab has no Accept button. Enter in one of its fields does nothing, so
    // typing an address and pressing Enter does not save and close the window by surprise.
    default:
        return nullptr;
    }
}
