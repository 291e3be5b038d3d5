#pragma once
// The first window of every run: checks a user against the users table, allows
// three checks, fills the login state and opens the splash and main windows.
#include "core/GenConnectionClass.h"

#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

class frmLogin : public QWidget {
    Q_OBJECT
public:
    explicit frmLogin(QWidget *parent = nullptr);

    int loginAttempts() const { return loginAttempts_; }

public slots:
    void cmdOkey_Click();
    void cmdCancel_Click();
    void txtUserName_GotFocus();

private:
    void Form_Load();
    void loadGroups();
    bool validateLogin(const QString &user, const QString &password, const QString &group);
    void announceRejectedOrders();

    QLabel *lblUserName = nullptr;
    QLabel *lblPassword = nullptr;
    QLabel *lblGroup = nullptr;
    QLineEdit *txtUserName = nullptr;
    QLineEdit *txtPassword = nullptr;
    QComboBox *cboGroup = nullptr;
    QPushButton *cmdOkey = nullptr;
    QPushButton *cmdCancel = nullptr;
    QLabel *lblSoftwareVersion = nullptr;
    QLabel *Image1 = nullptr;
    QLabel *Image2 = nullptr;

    int loginAttempts_ = 0;
    GenConnectionClass conn_;
};
