#pragma once
// The bank as the settings file names it now, and the program's notices.
#include <QWidget>

class QLabel;
class QTextEdit;

class frmAbout : public QWidget {
    Q_OBJECT
public:
    explicit frmAbout(QWidget *parent = nullptr);

public slots:
    void Form_Click();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void Form_Load();

    QLabel *lblBankName = nullptr;
    QLabel *lblBankInitials = nullptr;
    QLabel *lblSortCode = nullptr;
    QTextEdit *txtMsg = nullptr;
};
