#pragma once
// The settings window: edits configs.ini without a text editor. Each tab's
// button writes its own keys; nothing here touches the database.
#include <QColor>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QKeyEvent;
class QLineEdit;
class QPushButton;
class QTabWidget;

class frmConfigureWindow : public QWidget {
    Q_OBJECT
public:
    explicit frmConfigureWindow(QWidget *parent = nullptr);

    QSize sizeHint() const override { return {560, 400}; }

    // The help window's colour as the HelpColor key holds it.
    QString helpColourText() const { return helpColour_; }

    // The defaults of the order e-mail addresses.
    static QString defaultOrderMailbox();
    static QString defaultBackupMailbox();

public slots:
    void Form_Load();
    void cmdAcceptDB_Click();
    void cmdAccept_Click();
    void cmdAcceptBank_Click();
    void cmdSeriesAccept_Click();
    void cmdOk_Click();
    void cmdColor_Click();
    void cmdUseWizard_Click();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void showHelpColour();

    QTabWidget *stbWindowConfiguration = nullptr;
    QLineEdit *txtDatabaseIP = nullptr;
    QLineEdit *txtDSN = nullptr;
    QLineEdit *txtUserName = nullptr;
    QLineEdit *txtPassword = nullptr;
    QComboBox *cboShowAss = nullptr;
    QComboBox *cboPosition = nullptr;
    QLineEdit *txtColor = nullptr;
    QComboBox *cboAlert = nullptr;
    QLineEdit *txtBankName = nullptr;
    QLineEdit *txtBankInitials = nullptr;
    QLineEdit *txtSortCode = nullptr;
    QComboBox *cboSeries = nullptr;
    QLineEdit *txtAccountNumberSize = nullptr;
    QCheckBox *chkAppendZeros = nullptr;
    QCheckBox *chkSendForThisBranchOnly = nullptr;
    QCheckBox *chkAutomateOrders = nullptr;
    QLineEdit *txtPelqEmail = nullptr;
    QLineEdit *txtCCFields = nullptr;
    QLineEdit *txtBCCFields = nullptr;
    QPushButton *cmdOk = nullptr;

    QString helpColour_;
};
