#pragma once
// Re-ordering: the working branch's sent orders, listed by a field condition or
// by date, are ordered again as new pending orders whose identifiers end in "*R";
// the window then offers the send-order wizard and closes.
#include "core/RecordSet.h"

#include <QWidget>
#include <memory>

class GenConnectionClass;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTableWidget;

class frmResendOrder : public QWidget {
    Q_OBJECT
public:
    explicit frmResendOrder(QWidget *parent = nullptr);
    ~frmResendOrder() override;

    QSize sizeHint() const override;

    static const QStringList &operators();

public slots:
    void Form_Load();
    void optFilterByDates_Click();
    void optFilterByValues_Click();
    void cmdListCriteria_Click();
    void cmdListDate_Click();
    void cmdResend_Click();
    void cmdClose_Click();
    void cboField_GotFocus();
    void cboOperator_GotFocus();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    GenConnectionClass &connection();
    void showPanels();
    void bindGrid(RecordSetPtr rs);
    // Re-orders the record set's current row; an empty text when it was stored,
    // else why not (*broken when the connection broke).
    QString reorderCurrentRow(bool *broken);

    QRadioButton *optFilterByValues;
    QRadioButton *optFilterByDates;
    QGroupBox *fraFields;
    QComboBox *cboField;
    QComboBox *cboOperator;
    QLineEdit *txtValue;
    QPushButton *cmdListCriteria;
    QGroupBox *fraDate;
    QDateEdit *dtpFrom;
    QDateEdit *dtpTo;
    QGroupBox *fraDay;
    QComboBox *cboDay;
    QPushButton *cmdListDate;
    QTableWidget *dtgResendOrder;
    QPushButton *cmdResend;
    QPushButton *cmdClose;

    RecordSetPtr orders_;
    std::unique_ptr<GenConnectionClass> connection_;
};
