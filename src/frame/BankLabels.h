#pragma once
// The bank's block that the splash and about windows share: the product's name
// and three captioned values.
class QLabel;
class QVBoxLayout;
class QWidget;

struct BankLabels {
    QLabel *bankName = nullptr;
    QLabel *bankInitials = nullptr;
    QLabel *sortCode = nullptr;
};

BankLabels addBankLabels(QWidget *window, QVBoxLayout *layout);
