#pragma once
// Imports one file of orders whose cheque series the file fixes, chosen by the
// user with its field delimiter, and offers the authorisation window after it.
#include <QWidget>
#include <memory>

class GenConnectionClass;

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QStatusBar;
class QTreeWidget;

class frmReceiveTextOrders : public QWidget {
    Q_OBJECT
public:
    explicit frmReceiveTextOrders(QWidget *parent = nullptr);
    ~frmReceiveTextOrders() override;
    bool importing() const { return importing_; }
    // Room for a long path and, after the import, the list of step 2.
    QSize sizeHint() const override;

public slots:
    void cboDelimiter_Click();
    void cmdBrowse_Click();
    void cmdNext_Click();
    void cmdCancel_Click();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void Form_Load();
    void runImport();
    void finishStep();

    QGroupBox *fraStep1, *fraStep2;
    QLabel *Label1, *lblDelimiter, *Label2;
    QLineEdit *txtTextFile, *txtDelimiter;
    QPushButton *cmdBrowse, *cmdNext, *cmdCancel;
    QComboBox *cboDelimiter;
    QTreeWidget *lstCachedOrders;
    QProgressBar *pgbReceiveTextOrders;
    QStatusBar *stbReceiveTextOrders;
    QLabel *panel1, *panel2;
    std::unique_ptr<GenConnectionClass> connection_; // the import's, made on first use
    QString lastDialogFile_;
    bool stop_ = false;
    bool importing_ = false;
    bool closeWhenDone_ = false;
};
