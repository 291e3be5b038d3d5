#pragma once
// The logged-in user changes the own password. After a forced change the main
// window is enabled again; a forced change cannot be left except by leaving the
// program.
#include "core/GenConnectionClass.h"

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;

class frmChangePassword : public QWidget {
    Q_OBJECT
public:
    explicit frmChangePassword(QWidget *parent = nullptr);

    // Opens the window for a password that was never changed or has expired.
    static frmChangePassword *showForced();
    bool isForced() const { return forced_; }
    // The caption names the working branch and the user; a forced change opens
    // before the login has set them, so the login sets it again at its end.
    void setCaptionFromLogin();

    // At least eight characters with a digit, a lower-case and an upper-case
    // letter and one of ! @ # $ % ^ & + =.
    static bool isStrongPassword(const QString &text);

public slots:
    void cmdChange_Click();
    void cmdCancel_Click();
    void txtOldPass_GotFocus();
    void txtNewPass_GotFocus();
    void txtConfirmPass_GotFocus();
    void cmdChange_MouseMove();
    void cmdCancel_MouseMove();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void Form_Load();
    bool oldPasswordMatches(const QString &oldPassword, const QString &key);
    // True when the user chose to leave the program.
    bool offerToLeave();

    QLabel *Label1 = nullptr;
    QLineEdit *txtOldPass = nullptr;
    QLineEdit *txtNewPass = nullptr;
    QLineEdit *txtConfirmPass = nullptr;
    QPushButton *cmdChange = nullptr;
    QPushButton *cmdCancel = nullptr;
    QLabel *Image1 = nullptr;

    bool forced_ = false;
    bool done_ = false;
    GenConnectionClass conn_;
};
