#pragma once
// The currency listing: every row of the currencies table, without search or sort.
#include "records/ListingWindow.h"

class frmCurrenciesListing : public ListingWindow {
    Q_OBJECT
public:
    explicit frmCurrenciesListing(QWidget *parent = nullptr);

public slots:
    void tblAccountTypes_ButtonClick(const QString &key) { toolbarButtonClick(key); }
    void lstCurrencies_DblClick() { listDoubleClick(); }

protected:
    Records::SqlStatement listStatement() override;
    void onToolbarKey(const QString &key) override;
    void onDoubleClick() override;

private:
    void ListCurrencies() { runList(); }
};
