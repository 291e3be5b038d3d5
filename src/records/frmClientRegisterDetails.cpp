#include "records/frmClientRegisterDetails.h"

#include "core/GenConnectionClass.h"
#include "core/GenModule.h"
#include "core/VbError.h"
#include "platform/Dialogs.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>

namespace {

DetailsDescription clientDescription()
{
    DetailsDescription s;
    s.objectName = QStringLiteral("frmClientRegisterDetails");
    s.caption = QStringLiteral("Details");
    s.toolbarName = QStringLiteral("tblDetails");
    s.toolbar = DetailsWindow::familyToolbar(
        {QStringLiteral("Edit Client Details"), QStringLiteral("Update the changed record"),
         QStringLiteral("Save this added client details"), QStringLiteral("Cancel the changes made"),
         QStringLiteral("Delete this current client"), QStringLiteral("Print This Client Ordering History"),
         QStringLiteral("Preview This Client Performmance"), QStringLiteral("Close This Modal Window")});
    s.frames = {{QStringLiteral("Frame1"), QStringLiteral("Account settings")}};
    const QString frame = QStringLiteral("Frame1");
    s.fields = {
        {QStringLiteral("txtClientNo"), QStringLiteral("ClientNo:"), DetailsField::Line, QString(), {}, 50},
        {QStringLiteral("txtAlternateClientNo"), QStringLiteral("Alternate ClientNo:"), DetailsField::Line, QString(),
         {}, 50},
        {QStringLiteral("txtClientName"), QStringLiteral("ClientName:")},
        {QStringLiteral("txtSortCode"), QStringLiteral("SortCode:"), DetailsField::ReadOnlyLine},
        {QStringLiteral("cboAccountType"), QStringLiteral("AccountType:"), DetailsField::Combo, frame},
        {QStringLiteral("cboPreferedCurrency"), QStringLiteral("PreferedCurrency:"), DetailsField::Combo, frame},
        {QStringLiteral("dtpDateRegistered"), QStringLiteral("DateRegistered:"), DetailsField::Date, frame},
        {QStringLiteral("cboPreferedBookSize"), QStringLiteral("PreferedBookSize:"), DetailsField::Combo, frame,
         {QStringLiteral("Small"), QStringLiteral("Medium"), QStringLiteral("Large"), QStringLiteral("Very Small")}},
        {QStringLiteral("txtLastChequeNo"), QStringLiteral("LastChequeNo:")}};
    s.trap = {QStringLiteral("Loading Error")};
    s.toolbarTrap = {QStringLiteral("Toolbar Activation Error")};
    return s;
}

// Empties a list and its text, then lists the first column of every row.
void fillCombo(QComboBox *combo, const RecordSetPtr &rs)
{
    combo->clear();
    combo->setEditText(QString());
    for (const auto &row : rs->rows())
        combo->addItem(row[0].toString());
    combo->setEditText(QString());
}

} // namespace

frmClientRegisterDetails::frmClientRegisterDetails(QWidget *parent) : DetailsWindow(clientDescription(), parent)
{
    setAttribute(Qt::WA_DeleteOnClose, false); // the caller owns each use's instance
    setModal(true);
    combo(QStringLiteral("cboPreferedBookSize"))->setEditText(QStringLiteral("Medium"));
    connect(line(QStringLiteral("txtClientNo")), &QLineEdit::textChanged, this,
            &frmClientRegisterDetails::txtClientNo_Change);
    Form_Load();
}

void frmClientRegisterDetails::Form_Load()
{
    trapped([this] {
        setWindowTitle(Records::captionWithUser(description().caption));
        fillCombo(combo(QStringLiteral("cboPreferedCurrency")),
                  Records::requireRecordSet(connection(),
                                            {QStringLiteral("SELECT CurrencyName as currName FROM currencies"), {}}));
        fillCombo(combo(QStringLiteral("cboAccountType")),
                  Records::requireRecordSet(connection(), {QStringLiteral("SELECT accountType FROM accounttypes"), {}}));
    });
}

void frmClientRegisterDetails::loadClient(const QString &clientNo, const QString &sortCode)
{
    trapped([&] {
        loadedClientNo_ = clientNo;
        branchSortCode_ = sortCode;
        loadedRow_ = Records::requireRecordSet(
            connection(),
            {QStringLiteral("SELECT ClientNo, AlternateClientNo, ClientName, SortCode, AccountType, PreferedCurrency, "
                            "DateRegistered, PreferedBookSize, LastChequeNo FROM clientdetails "
                            "WHERE ClientNo = ? AND SortCode = ?"),
             {clientNo, sortCode}});
        const RecordSet &rs = *loadedRow_;
        if (rs.recordCount() == 1) {
            line(QStringLiteral("txtClientNo"))->setText(rs.textOrEmpty(QStringLiteral("ClientNo")));
            line(QStringLiteral("txtAlternateClientNo"))->setText(rs.textOrEmpty(QStringLiteral("AlternateClientNo")));
            line(QStringLiteral("txtClientName"))->setText(rs.textOrEmpty(QStringLiteral("ClientName")));
            line(QStringLiteral("txtSortCode"))->setText(rs.textOrEmpty(QStringLiteral("SortCode")));
            combo(QStringLiteral("cboAccountType"))->setEditText(rs.textOrEmpty(QStringLiteral("AccountType")));
            combo(QStringLiteral("cboPreferedCurrency"))->setEditText(rs.textOrEmpty(QStringLiteral("PreferedCurrency")));
            date(QStringLiteral("dtpDateRegistered"))->setDate(rs.field(QStringLiteral("DateRegistered")).toDate());
            combo(QStringLiteral("cboPreferedBookSize"))->setEditText(rs.textOrEmpty(QStringLiteral("PreferedBookSize")));
            line(QStringLiteral("txtLastChequeNo"))->setText(rs.textOrEmpty(QStringLiteral("LastChequeNo")));
            setMode(QStringLiteral("view"));
        } else if (rs.recordCount() > 1) {
            Platform::MsgBox(QStringLiteral("There are more than clients with this bank account number."),
                             Platform::vbInformation, QStringLiteral("Duplicate Registration"));
        }
        setToolbarState();
    });
}

void frmClientRegisterDetails::addClient(const QString &sortCode)
{
    trapped([&] {
        branchSortCode_ = sortCode;
        line(QStringLiteral("txtSortCode"))->setText(sortCode);
        line(QStringLiteral("txtLastChequeNo"))->setText(QStringLiteral("0"));
        setMode(QStringLiteral("add"));
        date(QStringLiteral("dtpDateRegistered"))->setDate(QDate::currentDate());
        setToolbarState();
    });
}

QString frmClientRegisterDetails::typed(const QString &box, bool trimmed) const
{
    QString t = box.startsWith(QLatin1String("cbo")) ? combo(box)->currentText() : line(box)->text();
    return trimmed ? t.trimmed() : t;
}

QString frmClientRegisterDetails::dateText() const
{
    return date(QStringLiteral("dtpDateRegistered"))->date().toString(QStringLiteral("yyyy-MM-dd"));
}

void frmClientRegisterDetails::toView()
{
    setMode(QStringLiteral("view"));
    clientNoChanged_ = false;
    setToolbarState();
}

void frmClientRegisterDetails::onToolbarKey(const QString &key)
{
    const QVariantList where = {loadedClientNo_, typed(QStringLiteral("txtSortCode"), true)};
    if (key == QLatin1String("Edit")) {
        setMode(QStringLiteral("edit"));
        Platform::MsgBox(QStringLiteral("The system is ready for editing this record."));
        clientNoChanged_ = false;
        setToolbarState();
    } else if (key == QLatin1String("Update")) {
        Records::SqlStatement s;
        if (clientNoChanged_) {
            s.sql = QStringLiteral("UPDATE clientdetails SET ClientNo = ?, LastChequeNo = ?, ClientName = ?, "
                                   "SortCode = ?, AccountType = ?, PreferedCurrency = ?, DateRegistered = ?, "
                                   "PreferedBookSize = ? WHERE ClientNo = ? AND SortCode = ?");
            s.values = {typed(QStringLiteral("txtClientNo"), false), typed(QStringLiteral("txtLastChequeNo"), true),
                        typed(QStringLiteral("txtClientName"), true)};
        } else {
            s.sql = QStringLiteral("UPDATE clientdetails SET ClientName = ?, LastChequeNo = ?, SortCode = ?, "
                                   "AccountType = ?, PreferedCurrency = ?, DateRegistered = ?, PreferedBookSize = ?, "
                                   "AlternateClientNo = ? WHERE ClientNo = ? AND SortCode = ?");
            s.values = {typed(QStringLiteral("txtClientName"), true), typed(QStringLiteral("txtLastChequeNo"), true)};
        }
        s.values << branchSortCode_ << typed(QStringLiteral("cboAccountType"), true)
                 << typed(QStringLiteral("cboPreferedCurrency"), true) << dateText()
                 << typed(QStringLiteral("cboPreferedBookSize"), true);
        if (!clientNoChanged_)
            s.values << typed(QStringLiteral("txtAlternateClientNo"), false);
        s.values << where;
        if (Records::requireWrite(connection(), s) > 0)
            updatedClient_ = true;
        toView();
    } else if (key == QLatin1String("Save")) {
        const QString name = typed(QStringLiteral("txtClientName"), true);
        const int stored = Records::requireWrite(
            connection(),
            {QStringLiteral("INSERT INTO clientdetails (ClientNo, ClientName, SortCode, AccountType, PreferedCurrency, "
                            "DateRegistered, PreferedBookSize, AlternateClientNo) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
             {typed(QStringLiteral("txtClientNo"), false), name, branchSortCode_,
              typed(QStringLiteral("cboAccountType"), true), typed(QStringLiteral("cboPreferedCurrency"), true),
              dateText(), typed(QStringLiteral("cboPreferedBookSize"), true),
              typed(QStringLiteral("txtAlternateClientNo"), false)}});
        if (stored <= 0)
            return;
        GenModule::WriteLog(QLatin1String(AuditAction::AddedClient), name);
        Platform::MsgBox(QStringLiteral("Your request for adding a new client was accomplished successfully."),
                         Platform::vbInformation, QStringLiteral("Saving Confirmation"));
        close();
    } else if (key == QLatin1String("Cancel")) {
        toView();
    } else if (key == QLatin1String("Delete")) {
        if (Platform::MsgBox(QStringLiteral("This action will cause deletion of this active client details record. "
                                            "Please confirm if you want to delete anyway."),
                             Platform::vbYesNo + Platform::vbQuestion, QStringLiteral("Delete Confirmation"))
            == Platform::vbYes) {
            if (Records::requireWrite(connection(),
                                      {QStringLiteral("DELETE FROM clientdetails WHERE ClientNo = ? AND SortCode = ?"),
                                       {loadedClientNo_, branchSortCode_}})
                > 0)
                GenModule::WriteLog(QLatin1String(AuditAction::DeletedClient), loadedClientNo_);
        }
        toView();
    } else if (key == QLatin1String("Print") || key == QLatin1String("Preview")) {
        toView();
    } else if (key == QLatin1String("Close")) {
        close();
    }
}
