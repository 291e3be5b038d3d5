// The import of orders without series while it runs, inside the main window as
// its command opens it.
#include "ShotRegistry.h"
#include "TestEnv.h"
#include "core/GenModule.h"
#include "dispatch/ImportWithoutSeries.h"
#include "dispatch/frmReceiveTextOrdersWithoutSeries.h"
#include "frame/frmMain.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QProgressBar>
#include <QTemporaryDir>

namespace {

constexpr int kLines = 4000;
// Taken once the bar has shown this many lines done: the picture is the same
// however fast the server is.
constexpr int kShownAt = 1500;

bool writeOrders(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    for (int i = 1; i <= kLines; ++i)
        f.write(QStringLiteral("|10001|%1|Client %2|CURRENT|ZMW|1|50|2026-12-18|ALT%2|\r\n")
                    .arg(i + 7000000, 10, 10, QLatin1Char('0'))
                    .arg(i)
                    .toLatin1());
    return f.error() == QFileDevice::NoError;
}

ShotRegistrar importProgress(QStringLiteral("import-progress"), [](ShotContext &ctx) -> QWidget * {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("orders-%1-lines.txt").arg(kLines));
    if (!dir.isValid() || !writeOrders(path))
        return nullptr;
    // The main window as the settings of scripts/run.sh have it, as the other
    // pictures inside it.
    const QStringList keys{QStringLiteral("MainLeft"), QStringLiteral("MainTop"), QStringLiteral("MainWidth"),
                           QStringLiteral("MainHeight")};
    const QStringList values{QStringLiteral("300"), QStringLiteral("300"), QStringLiteral("18600"),
                             QStringLiteral("10800")};
    QStringList before;
    for (int i = 0; i < keys.size(); ++i) {
        before << GenModule::ReadIni(keys[i]);
        ctx.env->setSetting(keys[i], values[i]);
    }
    frmMain *main = frmMain::load();
    main->setCaptionFromLogin();
    main->show();
    main->findChild<QAction *>(QStringLiteral("mnuOrderControlsReceiveTextOrdersWithoutSeries"))->trigger();
    QApplication::processEvents();
    auto *window = main->findChild<frmReceiveTextOrdersWithoutSeries *>();
    QPixmap picture;
    if (window) {
        window->findChild<QLineEdit *>(QStringLiteral("txtTextFile"))->setText(path);
        window->findChild<QLineEdit *>(QStringLiteral("txtDelimiter"))->setText(QStringLiteral("|"));
        auto *bar = window->findChild<QProgressBar *>();
        ImportWithoutSeries::setLineObserver([&](int, GenConnectionClass &) {
            if (!picture.isNull() || !bar || bar->value() < kShownAt)
                return;
            picture = main->grab();
            window->cmdCancel_Click(); // the fixture keeps no order of it
        });
        window->cmdNext_Click();
        ImportWithoutSeries::setLineObserver({});
    }
    delete main;
    QApplication::processEvents();
    for (int i = 0; i < keys.size(); ++i)
        ctx.env->setSetting(keys[i], before[i]);
    if (picture.isNull())
        return nullptr;
    auto *shown = new QLabel;
    shown->setPixmap(picture);
    shown->resize(picture.size());
    return shown;
});

} // namespace
