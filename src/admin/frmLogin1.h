#pragma once
// A second, simpler login window. No command opens it; the program starts with
// the frame's login window.
#include "core/GenConnectionClass.h"

#include <QWidget>

class QComboBox;
class QKeyEvent;
class QLineEdit;

class frmLogin1 : public QWidget {
    Q_OBJECT
public:
    explicit frmLogin1(QWidget *parent = nullptr);

    QSize sizeHint() const override { return {400, 170}; }

    int loginAttempts() const { return loginAttempts_; }

public slots:
    void cmdOkey_Click();
    void cmdCancel_Click();
    void txtUserName_GotFocus();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void Form_Load();
    bool validateLogin(const QString &user, const QString &password, const QString &group);

    QLineEdit *txtUserName = nullptr;
    QLineEdit *txtPassword = nullptr;
    QComboBox *cboGroup = nullptr;
    int loginAttempts_ = 0;
    bool placed_ = false;
};
