#pragma once
// The account-type listing: the listing family on the accounttypes table, with a
// printed list.
#include "records/ListingWindow.h"
#include "reports/ReportEngine.h"

class frmAccountTypesListing : public ListingWindow {
    Q_OBJECT
public:
    explicit frmAccountTypesListing(QWidget *parent = nullptr);

    static Records::SqlStatement accountTypeListStatement(const QString &searchText, const QString &orderBy);
    // The query the printed list runs, with the search text bound.
    static ReportQuery printStatement(const QString &searchText);

public slots:
    void cmdList_Click() { listButtonClick(); }
    void tblAccountTypes_ButtonClick(const QString &key) { toolbarButtonClick(key); }
    void lstAccountTypesListing_DblClick() { listDoubleClick(); }
    void cmdPrintList_Click();

protected:
    Records::SqlStatement listStatement() override;
    void onToolbarKey(const QString &key) override;
    void onDoubleClick() override;
};
