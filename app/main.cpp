#include "admin/AdminWindows.h"
#include "core/FirstAdministrator.h"
#include "core/GenModule.h"
#include "core/Settings.h"
#include "frame/frmHelpAssistant.h"
#include "frame/frmLogin.h"
#include "frame/frmSplash.h"
#include "platform/Dialogs.h"
#include "platform/System.h"

#include <QApplication>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QTextStream>
#include <QWindow>
#include <cstring>

namespace {

// QT_LOGGING_RULES="pelquin.startup.info=true" tells the moment the login window is
// on the screen, for timing the start.
Q_LOGGING_CATEGORY(lcStartup, "pelquin.startup", QtWarningMsg)

// Tells once when the window's first exposure has been painted.
class FirstExposure : public QObject {
public:
    explicit FirstExposure(QObject *parent) : QObject(parent) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Expose)
            return false;
        watched->event(event); // painted here, so the moment follows the painting
        if (static_cast<QWindow *>(watched)->isExposed()) {
            qCInfo(lcStartup, "login window shown");
            watched->removeEventFilter(this);
            deleteLater();
        }
        return true;
    }
};

void showLoginWindow()
{
    auto *login = new frmLogin;
    if (lcStartup().isInfoEnabled()) {
        login->winId(); // its platform window, to watch
        login->windowHandle()->installEventFilter(new FirstExposure(login));
    }
    login->show();
}

// pelquin --help and --version answer on standard output and need no display.
int printUsage(int argc, char **argv, bool version)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    if (version) {
        out << "pelquin " << GenModule::versionText() << "\n";
        return 0;
    }
    out << "Usage: pelquin [--first-administrator | --help | --version]\n"
           "Cheque-book orders for bank branches: order entry, authorisation, sending to the\n"
           "security printer, imports, deliveries and reports, on a shared MariaDB database.\n"
           "\n"
           "Without an option, starts the program on the desktop. When it finds no settings\n"
           "file it opens the set-up wizard.\n"
           "\n"
           "  --first-administrator  adds the first administrator to the database of the\n"
           "                         settings file (one without users), reading from standard\n"
           "                         input, one line each, his name and one-time password,\n"
           "                         then the name and the password of the server's\n"
           "                         administrator, who makes his account\n"
           "  --help                 shows this help and exits\n"
           "  --version              shows the version and exits\n"
           "\n"
           "Settings file: "
        << GenModule::settingsFilePath()
        << "\n"
           "  (configs.ini in the working folder when there is one)\n"
           "Reports and set-up scripts: "
        << Platform::programFolder()
        << "\n"
           "Order files and the watched folder: "
        << Platform::dataFolder() << "\n";
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0))
        return printUsage(argc, argv, false);
    if (argc == 2 && (std::strcmp(argv[1], "--version") == 0 || std::strcmp(argv[1], "-v") == 0))
        return printUsage(argc, argv, true);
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
    // Ties the windows to the desktop entry (and its icon) of an installation.
    QGuiApplication::setDesktopFileName(QStringLiteral("com.tarvo.Pelquin"));
    frmHelpAssistant::install();
    AdminWindows::install();
    GenModule::setLoginWindowLauncher(showLoginWindow);
    GenModule::setSplashWindowLauncher([] { (new frmSplash)->show(); });
    if (!Platform::ensureDataFolders())
        Platform::MsgBox(QStringLiteral("The folder ") + Platform::dataFolder()
                             + QStringLiteral(" or a folder in it (orders, fileorders) could not be made, so orders "
                                              "cannot be written or imported there. Please consult your administrator."),
                         Platform::vbExclamation, QStringLiteral("Pelquin folders"));
    if (!QFileInfo::exists(GenModule::settingsFilePath())) {
        // A new workstation: nothing to connect to yet, so the wizard comes first
        // and hands over to the login window when it is done.
        GenModule::showSetupWizard();
        return QApplication::exec();
    }
    GenModule::Main();
    // From here the program runs on window events and timers; it ends when its
    // last window closes or a window ends it at once.
    return QApplication::exec();
}
