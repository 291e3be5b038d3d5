#pragma once
// Loads pairs of old and new account numbers from a tab-delimited file into the
// transfer table, then renumbers the clients by every stored pair, leaving the
// exempted accounts alone. No command opens it.
#include <QWidget>
#include <memory>

class GenConnectionClass;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

class frmFixClientsLastChequeNo : public QWidget {
    Q_OBJECT
public:
    explicit frmFixClientsLastChequeNo(QWidget *parent = nullptr);
    ~frmFixClientsLastChequeNo() override;

    int step() const { return step_; }
    // The wizard's own session; tests give it a short lock wait.
    GenConnectionClass &connection();

public slots:
    void Form_Load();
    void cboBranch_Click();
    void cboExempt_Click();
    void lstExempt_DblClick();
    void cmdBrowse_Click();
    void cmdProcessFile_Click();
    void cmdButtonStep1Next_Click();
    void cmdButtonStep2Back_Click();
    void cmdButtonStep2Next_Click();
    void cmdClose_Click();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void showStep(int n);
    // Stores the file's pairs for the branch, all or none.
    void storePairs(const QString &path, const QString &sortCode);

    std::unique_ptr<GenConnectionClass> connection_;
    int step_ = 0;
    QGroupBox *fraStep1, *fraButtonStep1, *fraStep2, *fraButtonStep2, *fraStep3, *fraButtonStep3;
    QLabel *lblBranch, *Label1, *lblInfo, *lblInfo2, *Label2, *lblExempt, *Label3;
    QLabel *lblUpdatedClientAccounts, *lblNewClientAccounts, *lblUnmappedAccounts;
    QComboBox *cboBranch, *cboExempt;
    QLineEdit *txtFileName;
    QListWidget *lstExempt, *lstUpdatedClientAccounts, *lstNewClientAccounts, *lstUnmappedAccounts;
    QPushButton *cmdBrowse, *cmdProcessFile, *cmdButtonStep1Next, *cmdButtonStep2Back, *cmdButtonStep2Next;
    QPushButton *Command5, *cmdClose;
};
