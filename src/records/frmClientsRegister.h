#pragma once
// The client register: the listing family on the clients of one branch, with
// the client dialog, the client's order series and a printed list.
#include "records/ListingWindow.h"
#include "reports/ReportEngine.h"

class QComboBox;
class frmClientRegisterDetails;

class frmClientsRegister : public ListingWindow {
    Q_OBJECT
public:
    explicit frmClientsRegister(QWidget *parent = nullptr);

    // What a listing searches and how it orders, kept for the printed list.
    struct Condition {
        QString option;     // objectName of the chosen option button
        QString branch;     // sort code, trimmed
        QString search;     // trimmed
        QString sortColumn; // one of the table's columns
        bool isEmpty() const { return option.isEmpty(); }
    };
    // The condition with its ordering, with "?" marks whose values are appended to values.
    static QString conditionSql(const Condition &c, const QString &columnPrefix, QVariantList &values);
    static QString listSql(const Condition &c, QVariantList &values);
    static ReportQuery printStatement(const Condition &c);
    Condition lastCondition() const { return lastCondition_; }

    // How the modal dialog is shown; tests put their own here.
    using DialogRunner = std::function<void(frmClientRegisterDetails &)>;
    static void setDialogRunner(DialogRunner runner);

    QComboBox *branchBox() const { return cboBranch; }
    // The window's own session; tests give it a short lock wait.
    using ListingWindow::connection;

public slots:
    void cboBranch_Change();
    void cmdListClients_Click() { listButtonClick(); }
    void cmdListSeries_Click();
    void cmdPrintList_Click();
    void lstClientsRegister_DblClick() { listDoubleClick(); }
    void optSearchAll_Click() { optionClick(); }
    void optSearchFromNo_Click() { optionClick(); }
    void optSerchFromName_Click() { optionClick(); }
    void tblClientRegister_ButtonClick(const QString &key) { toolbarButtonClick(key); }

protected:
    void onLoad() override;
    bool listAllowed() override;
    Records::SqlStatement listStatement() override;
    void onToolbarKey(const QString &key) override;
    void onDoubleClick() override;

private:
    bool branchChosen();
    // Deletes the listed client under the branch's numbering lock; false when
    // nothing more should happen (its failure had its box).
    bool deleteClient(const QString &clientNo, const QString &sortCode);
    Condition currentCondition() const;
    // A new dialog for each use, shown modally; returns once it is closed.
    void runDialog(const std::function<void(frmClientRegisterDetails &)> &prepare,
                   const std::function<void(frmClientRegisterDetails &)> &afterClose = {});

    QComboBox *cboBranch = nullptr;
    Condition lastCondition_;
};
