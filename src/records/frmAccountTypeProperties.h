#pragma once
// One account type, read and written by statements of its own.
#include "records/DetailsWindow.h"

class frmAccountTypeProperties : public DetailsWindow {
    Q_OBJECT
public:
    explicit frmAccountTypeProperties(QWidget *parent = nullptr);

    // Shows the account type of that serial (as the list shows it) in view mode.
    void loadAccountType(const QString &serial);
    // Prepares the boxes for a new account type in add mode.
    void addNewAccountType();
    QString loadedSerial() const { return loadedSerial_; }

public slots:
    void tblAccountTypeProperties_ButtonClick(const QString &key) { toolbarButtonClick(key); }

protected:
    void onToolbarKey(const QString &key) override;

private:
    QVariantList boxValues(bool identifierAsTyped) const;

    QString loadedSerial_;
};
