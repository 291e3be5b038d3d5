#pragma once
// Checks a cheque's barcode: splits it into account number, cheque number and
// sort code, and names the branch of that sort code.
#include <QWidget>
#include <memory>

class GenConnectionClass;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

class frmVerifyCheckDetails : public QWidget {
    Q_OBJECT
public:
    explicit frmVerifyCheckDetails(QWidget *parent = nullptr);
    ~frmVerifyCheckDetails() override;

    QSize sizeHint() const override { return {460, 260}; }

public slots:
    void cmdVerify_Click();
    void cmdOkey_Click();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    GenConnectionClass &connection();

    QLabel *lblBarcodeNumber = nullptr;
    QLineEdit *txtBarcodeNumber = nullptr;
    QPushButton *cmdVerify = nullptr;
    QPushButton *cmdOkey = nullptr;
    QGroupBox *fraCheckDetails = nullptr;
    QLabel *lblAccountNumber = nullptr, *lblAccountNumberText = nullptr;
    QLabel *lblCheckNumber = nullptr, *lblCheckNumberText = nullptr;
    QLabel *lblSortCode = nullptr, *lblSortCodeText = nullptr;
    std::unique_ptr<GenConnectionClass> connection_;
};
