#pragma once
// Renumbers the client accounts of one branch straight from a delimited file of
// old and new numbers, then lists which numbers changed. No command opens it.
#include <QWidget>
#include <memory>

class GenConnectionClass;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;

class frmChangeAccountNumbers2 : public QWidget {
    Q_OBJECT
public:
    explicit frmChangeAccountNumbers2(QWidget *parent = nullptr);
    ~frmChangeAccountNumbers2() override;

    // The branch renumbered: "sortCode" of the settings store's section
    // "Settings" when it holds one, else the working branch.
    static QString renumberingBranch();
    // The wizard's own session; tests give it a short lock wait.
    GenConnectionClass &connection();

public slots:
    void cmdBrowse_Click();
    void cmdNext_Click();
    void cmdCancel_Click();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void renumberFile(const QString &path, const QString &text);

    std::unique_ptr<GenConnectionClass> connection_;
    QGroupBox *fraStep1, *fraStep2, *fraButtons;
    QLabel *lblInputFile, *Label3, *lblAccountTypeColumnNo, *lblOldAccountNumberColumn, *lblNewAccountNumberColumn;
    QLabel *Label1, *Label2;
    QLineEdit *txtInputFileName, *txtAccountTypeColumnNo, *txtOldAccountNumberColumn, *txtNewAccountNumberColumn;
    QComboBox *cboDelimiter;
    QTreeWidget *lstConverted, *lstNotConverted;
    QPushButton *cmdBrowse, *cmdNext, *cmdCancel;
};
