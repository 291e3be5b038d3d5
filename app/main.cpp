#include "core/GenModule.h"
#include "frame/frmHelpAssistant.h"
#include "frame/frmLogin.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Pelquin"));
    frmHelpAssistant::install();
    GenModule::setLoginWindowLauncher([] { (new frmLogin)->show(); });
    GenModule::Main();
    // From here the program runs on window events and timers; it ends when its
    // last window closes or a window ends it at once.
    return QApplication::exec();
}
