#pragma once
// Chooses the working branch among the user's allowed branches; the choice is
// written to the settings file and to the login state.
#include "core/GenConnectionClass.h"

#include <QWidget>

class QListWidget;
class QPushButton;

class frmOpenBranches : public QWidget {
    Q_OBJECT
public:
    explicit frmOpenBranches(QWidget *parent = nullptr);

public slots:
    void cmdBranch_Click();
    void cmdCancel_Click();
    void cmdBranch_MouseMove();
    void cmdCancel_MouseMove();
    void lstBranches_MouseMove();

private:
    void Form_Load();

    QListWidget *lstBranches = nullptr;
    QPushButton *cmdBranch = nullptr;
    QPushButton *cmdCancel = nullptr;
    GenConnectionClass conn_;
};
