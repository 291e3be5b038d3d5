#pragma once
// Imports one file of orders without cheque series, chosen by the user with its
// field delimiter.
#include <QWidget>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QStatusBar;
class QTreeWidget;

class frmReceiveTextOrdersWithoutSeries : public QWidget {
    Q_OBJECT
public:
    explicit frmReceiveTextOrdersWithoutSeries(QWidget *parent = nullptr);
    int step() const { return step_; }
    bool importing() const { return importing_; }

public slots:
    void cboDelimiter_Click();
    void cmdBrowse_Click();
    void cmdNext_Click();
    // While the import runs: stops it before the next line, storing nothing.
    // Otherwise closes the window.
    void cmdCancel_Click();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void Form_Load();

    QGroupBox *fraStep1;
    QLabel *Label1, *lblDelimiter, *lblDescription;
    QLineEdit *txtTextFile, *txtDelimiter;
    QPushButton *cmdBrowse, *cmdNext, *cmdCancel;
    QProgressBar *pgbReceiveTextOrders;
    QLabel *panel1;
    QComboBox *cboDelimiter;
    QGroupBox *fraListOrders;
    QTreeWidget *lstReceivedOrders;
    QStatusBar *stbReceiveTextOrders;
    QString lastDialogFile_;
    int step_ = 0;
    bool importing_ = false;
    bool stop_ = false;
    bool closeWhenDone_ = false;
};
