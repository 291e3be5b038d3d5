#pragma once
// The order summary: looks up the identifiers of sent orders by one criterion at
// a time (a date range, an account type, a currency, a trace or a book size).
// No command opens it; it only reads the database.
#include <QWidget>
#include <memory>

class GenConnectionClass;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QListWidget;
class QPushButton;

class frmOrderSummary : public QWidget {
    Q_OBJECT
public:
    explicit frmOrderSummary(QWidget *parent = nullptr);
    ~frmOrderSummary() override;

    QSize sizeHint() const override;

public slots:
    void Form_Load();
    void cboCriteria_Click();
    void cmdSelect_Click();
    void cboAccountType_Click();
    void cboCurrency_Click();
    void cboTrace_Click();
    void cboBookSize_Change();
    void cmdClose_Click();
    void cmdSearch_MouseMove();
    void lstOrderSummary_MouseMove();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    GenConnectionClass &connection();
    void fill(QComboBox *list, const QString &sql);
    void lookUp(const QString &condition, const QVariantList &values);

    QComboBox *cboCriteria;
    QGroupBox *frmBetweenDate;
    QDateEdit *dtpStartdate;
    QDateEdit *dtpTodate;
    QPushButton *cmdSelect;
    QGroupBox *frmLimitAccounttypes;
    QComboBox *cboAccountType;
    QGroupBox *frmLimitCurrencies;
    QComboBox *cboCurrency;
    QGroupBox *frmOrderTrace;
    QComboBox *cboTrace;
    QGroupBox *frmBookSize;
    QComboBox *cboBookSize;
    QComboBox *cboOrderNumber;
    QListWidget *lstOrderSummary;
    QPushButton *cmdSearch;
    QPushButton *cmdClose;

    std::unique_ptr<GenConnectionClass> connection_;
};
