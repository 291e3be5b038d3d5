#pragma once
// The series editor: corrects the starting and ending cheque numbers, the books
// and the leaves per book of one pending order. Made anew for each use and shown
// modally by the review window, which it lists again after a save.
#include "orders/OrderMoves.h"

#include <QDialog>
#include <memory>

class GenConnectionClass;
class QComboBox;
class QLineEdit;
class QPushButton;

class frmModifySeries : public QDialog {
    Q_OBJECT
public:
    explicit frmModifySeries(QWidget *parent = nullptr);
    ~frmModifySeries() override;

    void loadClientSeries(const QString &orderId);
    QString orderId() const { return orderId_; }

    // The ending number of a series, computed as the boxes' numbers are read.
    static double endingNumber(const QString &starting, const QString &books, const QString &leaves);

public slots:
    void txtStartingNumber_Change();
    void cmdNoOfBooks_Click();
    void cmdNumOfLeaves_Click();
    void cmdOkey_Click();
    void cmdCancel_Click();

private:
    GenConnectionClass &connection();
    void recalcEndingNumber();
    void save();

    QLineEdit *txtStartingNumber;
    QLineEdit *txtEndingNumber;
    QComboBox *cmdNoOfBooks;
    QComboBox *cmdNumOfLeaves;
    QPushButton *cmdOkey;
    QPushButton *cmdCancel;

    QString orderId_;
    OrderMoves::Listed loaded_;
    bool loadedRow_ = false; // the order was pending when the editor loaded it
    std::unique_ptr<GenConnectionClass> connection_;
};
