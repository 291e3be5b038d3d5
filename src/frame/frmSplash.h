#pragma once
// Shown after a good login: the bank, then the main window; closes itself two
// seconds after it opened.
#include <QWidget>

class QLabel;
class QTimer;

class frmSplash : public QWidget {
    Q_OBJECT
public:
    explicit frmSplash(QWidget *parent = nullptr);

public slots:
    void tmrSplash_Timer();

private:
    void Form_Load();

    QLabel *lblBankName = nullptr;
    QLabel *lblBankInitials = nullptr;
    QLabel *lblSortCode = nullptr;
    QLabel *lblDisclosure = nullptr;
    QTimer *tmrSplash = nullptr;
};
