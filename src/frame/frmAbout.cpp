/*
 * Shows the bank's name, initials and sort code over a fixed notice until the user dismisses it.
 * The constructor builds the widgets and then loads the settings into them. Three routes lead to
 * Form_Click: the button's signal, left presses that reach the window itself, and left presses
 * caught by the event filter on the text.
 */
#include "frame/frmAbout.h"
#include "frame/BankLabels.h"
#include "core/GenModule.h"
#include "core/WindowKeys.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QPushButton>
#include <QLabel>
#include <QMouseEvent>
#include <QTextEdit>
#include <QVBoxLayout>

frmAbout::frmAbout(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(QStringLiteral("About Pelquin"));
    // The object is deleted after closing, so a caller must not go on using its pointer.
    setAttribute(Qt::WA_DeleteOnClose);

    auto *layout = new QVBoxLayout(this);
    BankLabels labels = addBankLabels(this, layout);
    lblBankName = labels.bankName;
    lblBankInitials = labels.bankInitials;
    lblSortCode = labels.sortCode;
    auto *line1 = new QFrame(this);
    line1->setObjectName(QStringLiteral("Line1"));
    line1->setFrameShape(QFrame::HLine);
    layout->addWidget(line1);
    txtMsg = new QTextEdit(this);
    txtMsg->setObjectName(QStringLiteral("txtMsg"));
    txtMsg->setReadOnly(true);
    txtMsg->setAccessibleName(QStringLiteral("About"));
    layout->addWidget(txtMsg, 1);
    auto *line2 = new QFrame(this);
    line2->setObjectName(QStringLiteral("Line2"));
    line2->setFrameShape(QFrame::HLine);
    layout->addWidget(line2);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *close = new QPushButton(QStringLiteral("&Close"), this);
    close->setObjectName(QStringLiteral("cmdClose"));
    connect(close, &QPushButton::clicked, this, &frmAbout::Form_Click);
    buttons->addWidget(close);
    layout->addLayout(buttons);
    WindowKeys::bind(this, {QStringLiteral("cmdClose")}, {QStringLiteral("cmdClose")});
    // A click anywhere closes the window, on the text too.
    txtMsg->viewport()->installEventFilter(this);
    resize(520, 460);

    // Comes last, since it writes into the labels and the text box made above.
    Form_Load();
}

void frmAbout::Form_Load()
{
    using GenModule::ReadIni;
    // The default passed is empty, so a value missing from the settings leaves its label blank.
    lblBankInitials->setText(ReadIni(QStringLiteral("bankInitials"), QString()));
    lblSortCode->setText(ReadIni(QStringLiteral("sortCode"), QString()));
    lblBankName->setText(ReadIni(QStringLiteral("bankName"), QString()));
    txtMsg->setPlainText(QStringLiteral(
        "This software and any software or hardware that accompanies it are distributed by the maker of Pelquin or "
        "by the security printer. The names, marks and terms associated with them are the property of their "
        "owners.\n\n"
        "Pelquin uses outside products that the bank must install and maintain: the MySQL-compatible database "
        "server (MariaDB) and its client library, open-source software published under the GNU General Public "
        "Licence.\n\n"
        "This software is provided \"as is\", without warranty of any kind, express or implied, including the "
        "warranties of merchantability and of fitness for a particular purpose.\n\n"
        "Warning: this program is protected by law. Unauthorised reproduction or distribution of this program, or "
        "of any part of it, may result in prosecution.\n\n"
        "Thanks to the team that developed Pelquin."));
}

void frmAbout::Form_Click() { close(); }

// Presses on the plain labels arrive here too, because a QLabel without text interaction leaves
// them unhandled and Qt passes them to the parent.
void frmAbout::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        Form_Click();
}

bool frmAbout::eventFilter(QObject *watched, QEvent *event)
{
    // The type is tested before the cast, since only a mouse event may be read as a QMouseEvent.
    // Returning true keeps the press from the text box; other buttons and events go on as usual.
    if (event->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        Form_Click();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
