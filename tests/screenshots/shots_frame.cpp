// The frame's windows: login, main window, password change, branch switcher,
// splash, about and help.
#include "ShotRegistry.h"
#include "frame/frmAbout.h"
#include "frame/frmChangePassword.h"
#include "frame/frmHelpAssistant.h"
#include "frame/frmLogin.h"
#include "frame/frmMain.h"
#include "frame/frmOpenBranches.h"
#include "frame/frmSplash.h"
#include "core/helpAssistantModule.h"

#include <QLineEdit>

static ShotRegistrar login(QStringLiteral("frmLogin"), [](ShotContext &) {
    auto *w = new frmLogin;
    // Gives the password box some content, so that the picture shows how it displays typed text.
    w->findChild<QLineEdit *>(QStringLiteral("txtPassword"))->setText(QStringLiteral("secret"));
    return w;
});

static ShotRegistrar mainWindow(QStringLiteral("frmMain"), [](ShotContext &) {
    frmMain *w = frmMain::load();
    w->setCaptionFromLogin();
    return w;
});

static ShotRegistrar changePassword(QStringLiteral("frmChangePassword"), [](ShotContext &) {
    return new frmChangePassword;
});

static ShotRegistrar openBranches(QStringLiteral("frmOpenBranches"), [](ShotContext &) {
    return new frmOpenBranches;
});

static ShotRegistrar splash(QStringLiteral("frmSplash"), [](ShotContext &) {
    // The splash has to be built before the delete below, since building it is what brings up the
    // main window. In the other order that main window would stay behind for the shots that
    // follow. If instance() gives null, the delete does nothing.
    auto *w = new frmSplash;
    // The splash opens the main window, which is a shot of its own.
    delete frmMain::instance();
    return w;
});

static ShotRegistrar about(QStringLiteral("frmAbout"), [](ShotContext &) { return new frmAbout; });

static ShotRegistrar help(QStringLiteral("frmHelpAssistant"), [](ShotContext &) -> QWidget * {
    // The text goes in with a bare carriage return between its two sentences.
    helpAssistantModule::ShowHelpAssistant(
        QStringLiteral("User name"),
        QStringLiteral("Input your user name always before longing into the system.\rUsers who are un known (have no "
                       "account)in the system must consult the administrator for help."),
        QStringLiteral("normal"));
    // The call above hands back no window here, so it is looked up by name among the child
    // windows. The lambda names QWidget * as its return type to match.
    return ChildWindows::find(QStringLiteral("frmHelpAssistant"));
});
