// screenshots OUT_DIR [NAME...]: one PNG per window, for looking at what a person sees.
#include "ShotRegistry.h"
#include "TestEnv.h"
#include "core/GenModule.h"
#include "MainCommands.h"
#include "frame/frmMain.h"
#include "admin/frmTasks.h"
#include "orders/frmAuthorizeOrder.h"
#include "orders/frmReviewOrders.h"
#include "records/RecordList.h"
#include "platform/RecordingDialogs.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QPixmap>
#include <QTemporaryDir>
#include <QTextStream>
#include <QWidget>

// Renders the registered windows, then the main window with one command's window open at a time,
// to PNG files in OUT_DIR. Registrars append to the list returned here during static
// initialisation, so it is complete before main() starts. main() sets up a fake screen and one
// fixture database that the pictures share, then makes, shows, settles, grabs and deletes one
// window after another. A failed picture is counted and the run goes on; the count decides the
// exit code.
std::vector<Shot> &shotRegistry()
{
    // Built on the first call, so a registrar in another source file can push into it whatever
    // order the files' static objects are initialised in.
    static std::vector<Shot> shots;
    return shots;
}

namespace {

// The long lists fill off the window's thread: a picture shows them filled.
void settle()
{
    // Lets work queued by showing the window start before the waits below.
    QApplication::processEvents();
    for (QWidget *top : QApplication::topLevelWidgets()) {
        for (auto *w : top->findChildren<frmAuthorizeOrder *>())
            w->waitForRows();
        for (auto *w : top->findChildren<frmReviewOrders *>())
            w->waitForRows();
        for (auto *w : top->findChildren<frmTasks *>())
            w->waitForRows();
        for (auto *w : top->findChildren<RecordList *>())
            w->waitForRows();
        // findChildren() looks at descendants only, so a list window that is itself top level has
        // to be caught by these casts.
        if (auto *w = qobject_cast<frmAuthorizeOrder *>(top))
            w->waitForRows();
        if (auto *w = qobject_cast<frmReviewOrders *>(top))
            w->waitForRows();
        if (auto *w = qobject_cast<frmTasks *>(top))
            w->waitForRows();
    }
    // A second pass, for the repaints and other events the waits left in the queue.
    QApplication::processEvents();
}

void fillFixture(TestEnv &env)
{
    env.exec(QStringLiteral("INSERT INTO branches (SortCode, BranchName, BranchCode, ClearingCode, Town, Country) VALUES "
                            "('10001', 'Cairo Road', '001', '10-00-01', 'Lusaka', 'Zambia'), "
                            "('10002', 'Kitwe Main', '002', '10-00-02', 'Kitwe', 'Zambia')"));
    env.exec(QStringLiteral("INSERT INTO accounttypes (AccountType, AccountTypeAlias, AccountTypeIdentifier, DateCreated, "
                            "IsEnabled, Description) VALUES ('Current', 'CA', 1, '2026-01-05', 1, 'Current account'), "
                            "('Savings', 'SA', 2, '2026-01-05', 1, 'Savings account')"));
    env.exec(QStringLiteral("INSERT INTO currencies (CurrencyName, Description, Suffix, Prefix) VALUES "
                            "('ZMW', 'Zambian kwacha', '', 'K'), ('USD', 'US dollar', '', '$')"));
    // SortCode, AccountType and PreferedCurrency repeat values inserted above ('10001', 'Current',
    // 'ZMW'); change them together.
    env.exec(QStringLiteral("INSERT INTO clientdetails (ClientNo, ClientName, SortCode, AccountType, PreferedCurrency, "
                            "DateRegistered, PreferedBookSize, LastChequeNo) VALUES "
                            "('0000123456', 'Mwansa Trading Ltd', '10001', 'Current', 'ZMW', '2026-02-01', 'Medium', '150'), "
                            "('0000123457', 'Banda Farms', '10001', 'Savings', 'ZMW', '2026-02-03', 'Small', '0')"));
    env.exec(QStringLiteral("INSERT INTO users_allowed_branches (UserName, SortCode) VALUES ('admin', '10002')"));
    env.installReports();
    env.setSetting(QStringLiteral("bankName"), QStringLiteral("Example Bank"));
    env.setSetting(QStringLiteral("bankInitials"), QStringLiteral("EB"));
    env.setSetting(QStringLiteral("sortCode"), QStringLiteral("10001"));
    GenModule::Main();
    GenModule::LoadPrivileges(QStringLiteral("Administrators"), QStringLiteral("admin"));
    // Set after LoadPrivileges(), so these values hold whatever that call left in them.
    GenModule::CanAuthorize = GenModule::CanReviewOrders = GenModule::CanSendOrders = GenModule::CanModifySeries = true;
    // 10002 is the branch granted to admin in users_allowed_branches above.
    GenModule::allowedBranches = QStringLiteral("00000,10002");
}

} // namespace

int main(int argc, char **argv)
{
    // The least screen the program is made for: 1024 x 768.
    QTemporaryDir screenDir;
    const QString screenConfig = screenDir.filePath(QStringLiteral("screen.json"));
    {
        // The inner block closes the file, and so flushes it, before QApplication starts the
        // platform plugin that reads it.
        QFile f(screenConfig);
        if (!screenDir.isValid() || !f.open(QIODevice::WriteOnly))
            return 1;
        f.write("{\"screens\": [{\"name\": \"least\", \"x\": 0, \"y\": 0, \"width\": 1024, \"height\": 768, "
                "\"logicalDpi\": 96, \"logicalBaseDpi\": 96, \"dpr\": 1}]}");
    }
    // Must come before QApplication is constructed, because the platform plugin is chosen there;
    // setting it later would have no effect.
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(screenConfig));
    QApplication app(argc, argv);
    QTextStream err(stderr);
    // Checked after QApplication, which takes the options it knows out of argc and argv, so
    // argv[1] is OUT_DIR even if a Qt option came first.
    if (argc < 2) {
        err << "usage: screenshots OUT_DIR [NAME...]\n";
        return 2;
    }
    const QString out = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    // If the directory cannot be made, the run still goes on and the saves below report the
    // failure.
    QDir().mkpath(out);
    // Empty means every picture; otherwise a picture is made only if its exact name is listed.
    QStringList only;
    for (int i = 2; i < argc; ++i)
        only << QString::fromLocal8Bit(argv[i]);

    Platform::RecordingDialogService boxes; // no modal box may block the tool
    TestEnv env(QStringLiteral("shots"));
    if (!env.ok()) {
        err << "screenshots: " << env.error() << "\n";
        return 1;
    }
    fillFixture(env);

    int failed = 0;
    for (const Shot &shot : shotRegistry()) {
        if (!only.isEmpty() && !only.contains(shot.name))
            continue;
        ShotContext ctx{&env};
        QWidget *w = shot.make(ctx);
        if (!w) {
            err << "screenshots: " << shot.name << " made no window\n";
            ++failed;
            continue;
        }
        // Some factories return a window they have already shown, as those that open a command
        // inside the main window do.
        if (!w->isVisible())
            w->show();
        settle();
        // A factory may return a child widget; the picture is of the whole window around it.
        QWidget *top = w->window();
        const QString file = out + QLatin1Char('/') + shot.name + QStringLiteral(".png");
        if (!top->grab().save(file)) {
            err << "screenshots: cannot write " << file << "\n";
            ++failed;
        } else {
            QTextStream(stdout) << file << "\n";
        }
        // Takes w with it when w is a child of top, so neither pointer may be used from here on.
        delete top;
        QApplication::processEvents();
    }

    // Each command as a user meets it: the main window as it opens with the
    // settings scripts/run.sh writes (1240 x 720 pixels, brought onto the screen),
    // with the command's window opened inside it. The README's pictures are three
    // of them.
    const QMap<QString, QString> readme{{QStringLiteral("mnuOrderControlsPlaceOrder"), QStringLiteral("main-with-order")},
                                        {QStringLiteral("mnuOrderControlsReview"), QStringLiteral("review-orders")},
                                        {QStringLiteral("mnuReportsOrdersAllSent"), QStringLiteral("sent-orders-report")}};
    // Stored at 15 units to the pixel: 18600 / 15 = 1240 wide, 10800 / 15 = 720 high, and 300 / 15
    // = 20 from the left and top. Written only now, so the registered shots above ran without
    // them.
    for (const auto &[key, value] : {std::pair{"MainLeft", "300"}, std::pair{"MainTop", "300"},
                                     std::pair{"MainWidth", "18600"}, std::pair{"MainHeight", "10800"}})
        env.setSetting(QLatin1String(key), QLatin1String(value));
    QStringList commands;
    {
        // A throwaway main window, built only to ask which commands open windows; the names are
        // kept as strings and outlive it.
        frmMain *probe = frmMain::load();
        commands = MainCommands::windowCommands(probe);
        delete probe;
    }
    for (const QString &command : commands) {
        // One picture can be saved under two names: mnuOrderControlsReview gives
        // mnuOrderControlsReview-in-main and review-orders. If only review-orders was asked for,
        // the filter below drops the first, and a command left with no name is skipped before a
        // main window is built.
        QStringList names{command + QStringLiteral("-in-main")};
        if (readme.contains(command))
            names << readme.value(command);
        if (!only.isEmpty()) {
            names.removeIf([&only](const QString &n) { return !only.contains(n); });
            if (names.isEmpty())
                continue;
        }
        // A new main window for each command, so that no child window from the previous one is in
        // the picture.
        frmMain *main = frmMain::load();
        main->setCaptionFromLogin();
        main->show();
        QTimer closer; // a modal question gets its answer at once
        QObject::connect(&closer, &QTimer::timeout, [] {
            if (auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
                d->reject();
        });
        // Must run before trigger(): a command that calls exec() on a dialog returns only when the
        // dialog closes. The zero-interval timer also fires in the dialog's own event loop and
        // rejects it there, so trigger() can return.
        closer.start(0);
        main->findChild<QAction *>(command)->trigger();
        settle();
        closer.stop();
        // Grabbed once, so the files saved under different names show the same picture.
        const QPixmap picture = main->grab();
        for (const QString &name : names) {
            const QString file = out + QLatin1Char('/') + name + QStringLiteral(".png");
            if (!picture.save(file)) {
                err << "screenshots: cannot write " << file << "\n";
                ++failed;
            } else {
                QTextStream(stdout) << file << "\n";
            }
        }
        // Closes windows the command opened outside the main window, which deleting main would not
        // remove, so they do not stay open into the next command.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w != main && w->isVisible() && !qobject_cast<QDialog *>(w))
                w->close();
        delete main;
        QApplication::processEvents();
    }
    // 0 when no picture failed, 1 when at least one did; 2 is kept for wrong usage.
    return failed ? 1 : 0;
}
