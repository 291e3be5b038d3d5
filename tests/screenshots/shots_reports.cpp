// The report windows, each showing a report of the fixture database.
#include "ShotRegistry.h"
#include "TestEnv.h"
#include "core/VbError.h"
#include "reports/frmReportsViewer.h"

#include <QDir>
#include <QFile>

namespace {

// The program folder of the fixture holds no reports until a window needs them.
void provideReport(const TestEnv &env, const QString &name)
{
    const QString folder = env.programDir() + QStringLiteral("/reports");
    QDir().mkpath(folder);
    QFile::copy(QStringLiteral(PELQUIN_SOURCE_DIR "/reports/") + name + QStringLiteral(".rpt"),
                folder + QLatin1Char('/') + name + QStringLiteral(".rpt"));
}

static ShotRegistrar viewer(QStringLiteral("frmReportsViewer"), [](ShotContext &ctx) -> QWidget * {
    provideReport(*ctx.env, QStringLiteral("Account Types"));
    auto *w = frmReportsViewer::shared();
    try {
        w->load_Reports(QStringLiteral("Account Types"),
                        QStringLiteral("SELECT accounttypes1.`AccountType`, accounttypes1.`Description`, "
                                       "accounttypes1.`AccountTypeSerial`, accounttypes1.`AccountTypeAlias`, "
                                       "accounttypes1.`AccountTypeIdentifier`, accounttypes1.`IsEnabled`, "
                                       "accounttypes1.`DateCreated` FROM accounttypes accounttypes1 "
                                       "ORDER BY accounttypes1.IsEnabled ASC"),
                        {});
    } catch (const VbError &) {
        // The shot then shows the empty viewer, which is worth seeing too.
    }
    w->resize(1000, 720);
    return w;
});

} // namespace
