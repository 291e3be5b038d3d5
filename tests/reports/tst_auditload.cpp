// The audit window over a very long trail, opened five times in one process:
// the window's thread never stops serving its events for long while the window
// opens, pages and closes, and the process's memory comes back after each
// closing rather than growing with every opening.
#include "LoginFixture.h"
#include "TestEnv.h"
#include "core/GenModule.h"
#include "platform/RecordingDialogs.h"
#include "reports/DataGrid.h"
#include "reports/ReportEngine.h"
#include "reports/ReportLayout.h"
#include "reports/ReportViewer.h"
#include "reports/ReportWindow.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTimer>
#include <QtTest>
#include <algorithm>
#include <unistd.h>
#include <vector>

namespace {

// Generous beside the goal of 100 ms, as the suite runs beside other work: the
// middle opening's longest stall, and a freeze in any opening.
constexpr double kStallMs = 250;
constexpr double kFreezeMs = 1000;
constexpr double kResidentMb = 200;

double residentMb()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.value(1).toDouble() * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// The longest gap between the ticks of a 5 ms timer on the window's thread, and
// the largest resident size seen at a tick.
class Watch {
public:
    Watch()
    {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this] { tick(); });
    }
    void start()
    {
        worstGap_ = 0;
        peakMb_ = residentMb();
        last_.start();
        timer_.start();
    }
    void stop()
    {
        tick();
        timer_.stop();
    }
    double worstGap() const { return worstGap_; }
    double peakMb() const { return peakMb_; }

private:
    void tick()
    {
        worstGap_ = std::max(worstGap_, last_.nsecsElapsed() / 1e6);
        last_.restart();
        peakMb_ = std::max(peakMb_, residentMb());
    }
    QTimer timer_;
    QElapsedTimer last_;
    double worstGap_ = 0, peakMb_ = 0;
};

// Serves events until done() holds or ms have passed; false on the time-out.
bool pumpUntil(const std::function<bool()> &done, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

void pump(int ms)
{
    pumpUntil([] { return false; }, ms);
}

} // namespace

class tst_auditload : public QObject {
    Q_OBJECT

    std::unique_ptr<TestEnv> env;
    std::unique_ptr<Platform::RecordingDialogService> boxes;

    // The trail holds `lines` lines, the newest added on top of what it holds.
    bool fillTo(int lines)
    {
        const int held = env->count(QStringLiteral("users_logs"));
        if (held >= lines)
            return true;
        return env->exec(QStringLiteral("INSERT INTO users_logs (UserName, log_date, log_action, log_details) "
                                        "SELECT CONCAT('officer', seq MOD 40), '2026-01-01' + INTERVAL seq SECOND, "
                                        "ELT(1 + seq MOD 4, 'User Login', 'Added Order', 'Authorised Order', "
                                        "'Loging Out'), CONCAT('Order EB-1000', 1 + seq MOD 5, '-', LPAD(seq, 10, "
                                        "'0'), ' for client ', seq MOD 9973) FROM seq_%1_to_%2")
                             .arg(held + 1)
                             .arg(lines));
    }

private slots:
    void initTestCase()
    {
        env = std::make_unique<TestEnv>(QStringLiteral("auditload"));
        REQUIRE_ENV(*env);
        QVERIFY(env->installReports());
        QVERIFY(LoginFixture::addGroup(*env, QStringLiteral("Clerks"),
                                       {QStringLiteral("General"), QStringLiteral("SystemAudit")}));
        LoginFixture::User clerk;
        clerk.name = QStringLiteral("clerk");
        clerk.password = QStringLiteral("Pass#word1");
        QVERIFY(LoginFixture::addUser(*env, clerk));
        env->truncate({QStringLiteral("users_logs")});
    }
    void init()
    {
        TestEnv::resetProgramState();
        GenModule::branchName = QStringLiteral("North");
        TestEnv::signIn(QStringLiteral("clerk"));
        boxes = std::make_unique<Platform::RecordingDialogService>();
    }
    void cleanup()
    {
        LoginFixture::disposeWindows();
        boxes.reset();
    }
    void cleanupTestCase() { env.reset(); }

    // Rows in the order of the line counts: each adds to the trail of the last.
    void openPageClose_data()
    {
        QTest::addColumn<int>("lines");
        QTest::addColumn<bool>("whole"); // within the reports' limits
        QTest::newRow("700,000 lines, shown whole") << 700000 << true;
        QTest::newRow("1,000,000 lines, stopped at the row limit") << 1000000 << false;
    }
    void openPageClose()
    {
        QFETCH(int, lines);
        QFETCH(bool, whole);
        QVERIFY(fillTo(lines));
        QCOMPARE(quint64(lines) <= ReportLimits::maxRows(), whole);
        Watch watch;
        // What the machine's own load costs the same meter.
        watch.start();
        pump(300);
        watch.stop();
        qInfo("idle: longest gap %.0f ms", watch.worstGap());
        std::vector<double> stalls;
        for (int opening = 1; opening <= 5; ++opening) {
            boxes->clear();
            watch.start();
            auto *w = ReportWindows::make(QStringLiteral("frmAuditReport"));
            w->show();
            ReportViewer *viewer = w->viewer();
            QVERIFY(pumpUntil([viewer] { return viewer->pageCount() > 1 || !viewer->layout(); }, 60000));
            // Paging while the rest is read: the last page shows once it is known.
            viewer->nextPage();
            pump(20);
            viewer->lastPage();
            const bool ended = pumpUntil(
                [viewer] { return !viewer->layout() || viewer->layout()->isComplete(); }, 180000);
            QVERIFY(ended);
            pump(50);
            if (whole) {
                QVERIFY(viewer->layout());
                QCOMPARE(viewer->layout()->rowCount(), lines);
                QCOMPARE(viewer->currentPage(), viewer->pageCount() - 1);
                QTRY_COMPARE_WITH_TIMEOUT(w->grid()->rowCount(), lines, 30000);
                viewer->previousPage();
                viewer->firstPage();
                QCOMPARE(viewer->currentPage(), 0);
                QCOMPARE(boxes->titles(), QStringList());
            } else {
                // Nothing of the part read shows as if it were the whole, and the user is told once.
                QVERIFY(!viewer->layout());
                QCOMPARE(boxes->boxes.size(), 1);
                QVERIFY(boxes->lastText().contains(QStringLiteral("too large")));
            }
            pump(50);
            delete w;
            pump(200);
            watch.stop();
            const double after = residentMb();
            qInfo("opening %d: longest stall %.0f ms, peak %.0f MB, %.0f MB after closing", opening,
                  watch.worstGap(), watch.peakMb(), after);
            stalls.push_back(watch.worstGap());
            QVERIFY2(watch.worstGap() < kFreezeMs, qPrintable(QStringLiteral("opening %1 froze the window's thread "
                                                                             "%2 ms")
                                                                  .arg(opening)
                                                                  .arg(watch.worstGap(), 0, 'f', 0)));
            QVERIFY2(watch.peakMb() < kResidentMb, qPrintable(QStringLiteral("opening %1 took the process to %2 MB")
                                                                  .arg(opening)
                                                                  .arg(watch.peakMb(), 0, 'f', 0)));
        }
        std::sort(stalls.begin(), stalls.end());
        QVERIFY2(stalls[stalls.size() / 2] < kStallMs,
                 qPrintable(QStringLiteral("the window's thread stalled %1 ms in the middle opening")
                                .arg(stalls[stalls.size() / 2], 0, 'f', 0)));
    }
};

QTEST_MAIN(tst_auditload)
#include "tst_auditload.moc"
