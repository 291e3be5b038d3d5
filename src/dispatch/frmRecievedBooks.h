#pragma once
// Deliveries: pick an order trace and an order of it, see the order's client,
// and store the date the books were delivered and a comment on the order's
// history row.
#include <QWidget>
#include <memory>

class DataGrid;
class GenConnectionClass;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QTabWidget;

class frmRecievedBooks : public QWidget {
    Q_OBJECT
public:
    explicit frmRecievedBooks(QWidget *parent = nullptr);
    ~frmRecievedBooks() override;

    QSize sizeHint() const override;

    // A stored client number as the window shows it: its numeric value filled
    // with "0" to ten digits, never cut.
    static QString clientNoText(const QString &stored);

public slots:
    void Form_Load();
    void cboTrace_Change();
    void cboOrderId_Change();
    void cmdRequestOrders_Click();
    void cmdCancel_Click();
    void cmdClose_Click();
    void cboClientNo_GotFocus();
    void txtorderdate_GotFocus();
    void cmdCancel_MouseMove();
    void cmdClose_MouseMove();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    GenConnectionClass &connection();
    void showOrder(const QString &orderId);
    void clearOrder();

    QTabWidget *SSTab1;
    DataGrid *dtgsentorders;
    DataGrid *dtgUdelivered;
    QGroupBox *fraBooksRecieved;
    QComboBox *cboTrace;
    QComboBox *cboOrderId;
    QComboBox *cboClientNo;
    QLineEdit *txtClientName;
    QLineEdit *txtAccountType;
    QLineEdit *txtorderdate;
    QDateEdit *dtpDateDelivered;
    QLineEdit *txtcomment;
    QGroupBox *fraControls;
    QPushButton *cmdRequestOrders;
    QPushButton *cmdCancel;
    QPushButton *cmdClose;

    std::unique_ptr<GenConnectionClass> connection_;
};
