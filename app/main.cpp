#include "admin/AdminWindows.h"
#include "core/FirstAdministrator.h"
#include "core/GenModule.h"
#include "frame/frmHelpAssistant.h"
#include "frame/frmLogin.h"
#include "frame/frmSplash.h"
#include "platform/Dialogs.h"
#include "platform/System.h"

#include <QApplication>
#include <QTextStream>
#include <cstring>

int main(int argc, char **argv)
{
    // pelquin --first-administrator: the set-up of a new database adds its first
    // administrator, reading the name and the password from standard input.
    if (argc == 2 && std::strcmp(argv[1], "--first-administrator") == 0) {
        QCoreApplication app(argc, argv);
        QTextStream in(stdin);
        QTextStream err(stderr);
        return GenModule::firstAdministratorCommand(in, err);
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Pelquin"));
    frmHelpAssistant::install();
    AdminWindows::install();
    GenModule::setLoginWindowLauncher([] { (new frmLogin)->show(); });
    GenModule::setSplashWindowLauncher([] { (new frmSplash)->show(); });
    if (!Platform::ensureDataFolders())
        Platform::MsgBox(QStringLiteral("The folder ") + Platform::dataFolder()
                             + QStringLiteral(" or a folder in it (orders, fileorders) could not be made, so orders "
                                              "cannot be written or imported there. Please consult your administrator."),
                         Platform::vbExclamation, QStringLiteral("Pelquin folders"));
    GenModule::Main();
    // From here the program runs on window events and timers; it ends when its
    // last window closes or a window ends it at once.
    return QApplication::exec();
}
