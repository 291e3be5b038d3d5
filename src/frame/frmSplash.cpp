/*
 * Builds a frameless window with the bank's labels and a notice, and opens the main window from
 * its own constructor. The labels are filled once from GenModule, so those values must be set
 * before the splash is made. A timer then closes it.
 */
#include "frame/frmSplash.h"
#include "frame/BankLabels.h"
#include "core/LoginState.h"
#include "frame/frmMain.h"

#include <QFrame>
#include <QGuiApplication>
#include <QScreen>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

frmSplash::frmSplash(QWidget *parent) : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("frmSplash"));
    // Closing also deletes the window, so it must be made with new and not used after close().
    setAttribute(Qt::WA_DeleteOnClose);

    auto *frame = new QFrame(this);
    frame->setFrameShape(QFrame::Box);
    frame->setLineWidth(2);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(frame);
    auto *layout = new QVBoxLayout(frame);
    layout->setContentsMargins(24, 18, 24, 18);
    BankLabels labels = addBankLabels(this, layout);
    lblBankName = labels.bankName;
    lblBankInitials = labels.bankInitials;
    lblSortCode = labels.sortCode;
    lblDisclosure = new QLabel(
        QStringLiteral("Warning: unauthorised copies of this program are not allowed and may damage your data. "
                       "Installation and support are given only by the representatives of the security printer and "
                       "of the maker of Pelquin."),
        this);
    lblDisclosure->setObjectName(QStringLiteral("lblDisclosure"));
    lblDisclosure->setWordWrap(true);
    layout->addSpacing(12);
    layout->addWidget(lblDisclosure);
    resize(460, 260);
    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    tmrSplash = new QTimer(this);
    tmrSplash->setObjectName(QStringLiteral("tmrSplash"));
    tmrSplash->setInterval(2000);
    connect(tmrSplash, &QTimer::timeout, this, &frmSplash::tmrSplash_Timer);

    // Needs the labels made above. The timer starts only afterwards, when the main window has been
    // made.
    Form_Load();
    tmrSplash->start();
}

void frmSplash::Form_Load()
{
    lblBankName->setText(GenModule::bankName);
    lblBankInitials->setText(GenModule::bankInitials);
    lblSortCode->setText(GenModule::sortCode);
    // load() makes the main window if there is none yet.
    frmMain::load()->show();
}

void frmSplash::tmrSplash_Timer()
{
    // A QTimer repeats until stopped; one timeout is enough here.
    tmrSplash->stop();
    close();
}
