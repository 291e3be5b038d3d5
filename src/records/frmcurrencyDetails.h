#pragma once
// The cut-down details member for one currency: Update inserts or updates,
// Delete removes at once. A window by itself, not inside the main window.
#include "records/DetailsWindow.h"

class frmcurrencyDetails : public DetailsWindow {
    Q_OBJECT
public:
    explicit frmcurrencyDetails(QWidget *parent = nullptr);

    // Fills the boxes when exactly one currency has that name.
    void loadCurrencyDetails(const QString &currencyName);
    bool currencyLoaded() const { return currencyLoaded_; }
    QString loadedCurrencyName() const { return loadedCurrencyName_; }

public slots:
    // Holds no currency and shows every box empty.
    void Form_Load();
    void tblCurrency_ButtonClick(const QString &key) { toolbarButtonClick(key); }

protected:
    void onToolbarKey(const QString &key) override;

private:
    bool currencyLoaded_ = false;
    QString loadedCurrencyName_;
};
