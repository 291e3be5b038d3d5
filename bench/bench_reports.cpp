// bench_reports [--runs N] [--audit-lines N] [--only TEXT] [PDF_DIR]: the reports side by side
// with a reference reader (the client library on one connection kept open, as
// the mariadb client reads: no process start counted) reading the same rows
// from the same freshly filled database.
//  - every report file: 10,000 of its rows to PDF (the viewer runs the query,
//    lays out and writes every page), against the reader handing over the rows;
//  - every report window: the time until its first page is on the screen, with
//    the audit trail at its full size;
//  - the audit report over all its lines to PDF, against the reader;
//  - the audit window opened five times in a child process (--memory): the
//    longest stall of the window's thread while it opens, pages to the last
//    page and closes, and the resident size at its peak and after each closing.
// Each case runs N times (5 by default), the program and the reference in turn,
// and the medians are printed with their ratio; "ratio" lines carry the goals.
// --only runs the cases whose name holds TEXT ("memory" for the memory case
// alone). Needs the test database server (PELQUIN_DB_DIR or PELQUIN_TEST_DB_CNF,
// as the tests).
#include "ClientReader.h"
#include "Median.h"
#include "TestEnv.h"
#include "core/GenModule.h"
#include "platform/RecordingDialogs.h"
#include "reports/DataGrid.h"
#include "reports/ReportEngine.h"
#include "reports/ReportLayout.h"
#include "reports/ReportViewer.h"
#include "reports/ReportWindow.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <sys/resource.h>
#include <unistd.h>

namespace {

constexpr int kPdfRows = 10000;

QTextStream &out()
{
    static QTextStream s(stdout);
    return s;
}

bool fill(TestEnv &env, int auditLines)
{
    const QStringList steps = {
        QStringLiteral("INSERT INTO branches (SortCode, BranchName) VALUES ('10001', 'Cairo Road'), "
                       "('10002', 'Kitwe Main'), ('10003', 'Ndola'), ('10004', 'Livingstone'), ('10005', 'Chipata')"),
        QStringLiteral("INSERT INTO currencies (CurrencyName, Suffix, Prefix) VALUES ('ZMW', '', 'K')"),
        QStringLiteral(
            "INSERT INTO orders (OrderTrace, SortCode, AuthorisedBy, OrderID, AccountType, CurrencyName, OrderDate, "
            "NoofBooks, NoOfLeaves, BookSize, StartingChequeNo, EndChequeNo, ClientName, ClientNo) "
            "SELECT 1 + seq DIV 250, CONCAT('1000', 1 + seq MOD 5), 'officer', "
            "CONCAT('EB-1000', 1 + seq MOD 5, '-', LPAD(100000 + seq, 10, '0'), '-001_', 50 * (seq + 1)), "
            "ELT(1 + seq MOD 3, 'Current', 'Savings', 'Business'), 'ZMW', '2026-03-01' + INTERVAL seq MOD 28 DAY, "
            "1 + seq MOD 4, '50', 'Medium', LPAD(50 * seq + 1, 7, '0'), LPAD(50 * (seq + 1), 7, '0'), "
            "CONCAT('Client number ', seq, ' Trading Ltd'), LPAD(100000 + seq, 10, '0') FROM seq_0_to_%1")
            .arg(kPdfRows - 1),
        QStringLiteral("INSERT INTO sentorders (OrderID, DateSent, IsReceived) SELECT OrderID, '2026-03-02', 0 FROM orders"),
        QStringLiteral(
            "INSERT INTO cachedorders (OrderTrace, SortCode, AuthorisedBy, OrderID, AccountType, CurrencyName, "
            "OrderDate, NoofBooks, NoOfLeaves, BookSize, StartingChequeNo, EndChequeNo, ClientName, ClientNo) "
            "SELECT OrderTrace, SortCode, '', OrderID, AccountType, CurrencyName, OrderDate, NoofBooks, NoOfLeaves, "
            "BookSize, StartingChequeNo, EndChequeNo, ClientName, ClientNo FROM orders"),
        QStringLiteral(
            "INSERT INTO clientdetails (ClientNo, ClientName, SortCode, AccountType, PreferedCurrency, DateRegistered, "
            "PreferedBookSize) SELECT LPAD(100000 + seq, 10, '0'), CONCAT('Client number ', seq, ' Trading Ltd'), "
            "CONCAT('1000', 1 + seq MOD 5), ELT(1 + seq MOD 3, 'Current', 'Savings', 'Business'), 'ZMW', "
            "'2025-01-01' + INTERVAL seq MOD 365 DAY, 'Medium' FROM seq_0_to_%1")
            .arg(kPdfRows - 1),
        QStringLiteral(
            "INSERT INTO accounttypes (AccountType, AccountTypeAlias, AccountTypeIdentifier, DateCreated, IsEnabled, "
            "Description) SELECT CONCAT('Type ', seq), CONCAT('T', seq), seq MOD 90, '2026-01-05', seq MOD 2, "
            "CONCAT('Account type number ', seq) FROM seq_0_to_%1")
            .arg(kPdfRows - 1),
        QStringLiteral("INSERT INTO groups (GroupName, Insertgrp, General) SELECT CONCAT('Group ', seq), "
                       "IF(seq MOD 2, 'Yes', 'No'), 'Yes' FROM seq_0_to_%1")
            .arg(kPdfRows - 1),
        QStringLiteral("INSERT INTO users (UserName, GroupName, Status) SELECT CONCAT('user', seq), "
                       "CONCAT('Group ', seq MOD 200), 'Enabled' FROM seq_0_to_%1")
            .arg(kPdfRows - 1),
        QStringLiteral(
            "INSERT INTO users_logs (UserName, log_date, log_action, log_details) SELECT CONCAT('officer', seq MOD 40), "
            "'2026-01-01' + INTERVAL seq SECOND, ELT(1 + seq MOD 4, 'User Login', 'Added Order', 'Authorised Order', "
            "'Loging Out'), CONCAT('Order EB-1000', 1 + seq MOD 5, '-', LPAD(seq, 10, '0'), ' for client ', seq MOD 9973) "
            "FROM seq_1_to_%1")
            .arg(auditLines),
    };
    for (const QString &sql : steps)
        if (!env.exec(sql)) {
            QTextStream(stderr) << "bench_reports: could not fill: " << sql.left(60) << "\n";
            return false;
        }
    return true;
}

// The reference reader handing over a statement's rows (kept nowhere).
double clientMs(ClientReader &reader, const QString &sql)
{
    return reader.readMs(sql);
}

// Processor time of this process, all its threads (the readers too).
double cpuMs()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

// The viewer runs the report and writes its PDF: what "Export to PDF" costs.
// On a shared machine the wall time waits for others; the processor time, in
// *cpu, does not.
double pdfMs(const std::shared_ptr<Report> &report, const QString &path, int *pages, double *cpu)
{
    const double cpuBefore = cpuMs();
    QElapsedTimer t;
    t.start();
    ReportViewer viewer;
    viewer.setReportSource(report);
    viewer.viewReport();
    if (!viewer.exportPdf(path))
        return -1;
    *pages = viewer.pageCount();
    *cpu = cpuMs() - cpuBefore;
    return t.nsecsElapsed() / 1e6;
}

void row(const QString &what, double ours, double theirs, const QString &note)
{
    out() << QStringLiteral("%1 %2 %3 %4  %5\n")
                 .arg(what, -34)
                 .arg(ours, 10, 'f', 1)
                 .arg(theirs, 10, 'f', 1)
                 .arg(theirs > 0 ? ours / theirs : 0, 7, 'f', 2)
                 .arg(note);
    out().flush();
}

double residentMb()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    return statm.readAll().split(' ').value(1).toDouble() * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// The longest gap between the ticks of a 5 ms timer (how long the window's
// thread went without serving its events) and the resident size at its peak.
struct Watch {
    QTimer timer;
    QElapsedTimer last;
    double worst = 0, peak = 0;
    Watch()
    {
        timer.setTimerType(Qt::PreciseTimer);
        timer.setInterval(5);
        QObject::connect(&timer, &QTimer::timeout, [this] { tick(); });
    }
    void start()
    {
        worst = 0;
        peak = residentMb();
        last.start();
        timer.start();
    }
    void tick()
    {
        worst = std::max(worst, last.nsecsElapsed() / 1e6);
        last.restart();
        peak = std::max(peak, residentMb());
    }
    void stop()
    {
        tick();
        timer.stop();
    }
};

bool pumpUntil(const std::function<bool()> &done, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return done();
}

// The audit window over every line, five times: stalls and memory.
int memoryRun(TestEnv &env)
{
    Q_UNUSED(env);
    Platform::RecordingDialogService boxes;
    GenModule::branchName = QStringLiteral("Cairo Road");
    GenModule::currentUser = QStringLiteral("bench");
    Watch idle;
    idle.start();
    pumpUntil([] { return false; }, 500);
    idle.stop();
    out() << QStringLiteral("memory: %1 MB before the window; idle thread's longest gap %2 ms\n")
                 .arg(residentMb(), 0, 'f', 1)
                 .arg(idle.worst, 0, 'f', 1);
    std::vector<double> stalls, peaks, afters;
    for (int opening = 1; opening <= 5; ++opening) {
        Watch watch;
        watch.start();
        QElapsedTimer t;
        t.start();
        auto *w = ReportWindows::make(QStringLiteral("frmAuditReport"));
        w->show();
        ReportViewer *viewer = w->viewer();
        pumpUntil([viewer] { return viewer->pageCount() > 1 || !viewer->layout(); }, 60000);
        const double first = t.nsecsElapsed() / 1e6;
        viewer->nextPage();
        viewer->lastPage();
        pumpUntil([viewer] { return !viewer->layout() || viewer->layout()->isComplete(); }, 600000);
        const double last = t.nsecsElapsed() / 1e6;
        pumpUntil([] { return false; }, 50);
        const int pages = viewer->pageCount();
        delete w;
        pumpUntil([] { return false; }, 200);
        watch.stop();
        const double after = residentMb();
        out() << QStringLiteral("memory: opening %1: first pages %2 ms, last page %3 ms, %4 pages; longest stall "
                                "%5 ms; peak %6 MB, %7 MB after closing; %8 boxes%9\n")
                     .arg(opening)
                     .arg(first, 0, 'f', 1)
                     .arg(last, 0, 'f', 1)
                     .arg(pages)
                     .arg(watch.worst, 0, 'f', 1)
                     .arg(watch.peak, 0, 'f', 1)
                     .arg(after, 0, 'f', 1)
                     .arg(boxes.boxes.size())
                     .arg(boxes.boxes.isEmpty() ? QString() : QStringLiteral(", the last: ") + boxes.lastText());
        stalls.push_back(watch.worst);
        peaks.push_back(watch.peak);
        afters.push_back(after);
    }
    ratioLine(QStringLiteral("audit_window_worst_stall_ms"), worstOf(stalls), 100);
    ratioLine(QStringLiteral("audit_window_peak_mb"), worstOf(peaks), 200);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qapp(argc, argv);
    QStringList args = qapp.arguments().mid(1);
    // The largest audit trail a report shows whole (ReportLimits).
    int runs = 5, auditLines = 1000000;
    bool memory = false;
    QString pdfDir, only;
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--runs") && i + 1 < args.size())
            runs = qMax(1, args[++i].toInt());
        else if (args[i] == QLatin1String("--audit-lines") && i + 1 < args.size())
            auditLines = qMax(1, args[++i].toInt());
        else if (args[i] == QLatin1String("--only") && i + 1 < args.size())
            only = args[++i];
        else if (args[i] == QLatin1String("--memory"))
            memory = true;
        else
            pdfDir = args[i];
    }
    QTemporaryDir scratch;
    if (pdfDir.isEmpty())
        pdfDir = scratch.path();
    QDir().mkpath(pdfDir);

    TestEnv env(QStringLiteral("bench"));
    if (!env.ok()) {
        QTextStream(stderr) << "bench_reports: " << env.error() << "\n";
        return 1;
    }
    if (!env.installReports() || !fill(env, auditLines))
        return 1;
    if (memory)
        return memoryRun(env);

    ClientReader reader(env.dbName());
    if (!reader.ok())
        return 1;
    ReportApplication app;
    const QDir reports(env.programDir() + QStringLiteral("/reports"));
    out() << "case                                  ours ms  reader ms   ratio\n";

    const auto wanted = [&only](const QString &name) { return only.isEmpty() || name.contains(only); };

    // 10,000 rows of every report to PDF.
    for (const QString &file : reports.entryList({QStringLiteral("*.rpt")}, QDir::Files, QDir::Name)) {
        if (!wanted(QStringLiteral("pdf %1 rows: %2").arg(kPdfRows).arg(file)))
            continue;
        std::vector<double> ours, theirs, cpu;
        int pages = 0;
        QString sql;
        for (int run = 0; run < runs; ++run) {
            auto report = app.openReport(reports.filePath(file));
            sql = report->queryText().trimmed() + QStringLiteral(" LIMIT %1").arg(kPdfRows);
            report->setQueryText(sql, {});
            theirs.push_back(clientMs(reader, sql));
            cpu.push_back(0);
            ours.push_back(pdfMs(report, QDir(pdfDir).filePath(QStringLiteral("10k-%1.pdf").arg(file)), &pages,
                                 &cpu.back()));
        }
        row(QStringLiteral("pdf %1 rows: %2").arg(kPdfRows).arg(file), median(ours), median(theirs),
            QStringLiteral("%1 pages, processor %2 ms").arg(pages).arg(median(cpu), 0, 'f', 0));
        ratioLine(QStringLiteral("pdf_10000_rows_s_") + QFileInfo(file).completeBaseName(), median(ours) / 1000, 1);
    }

    // Every report window until its first page is on the screen.
    Platform::RecordingDialogService boxes;
    GenModule::branchName = QStringLiteral("Cairo Road");
    GenModule::currentUser = QStringLiteral("bench");
    for (const ReportWindowMember &m : ReportWindows::members()) {
        if (m.reportFile.isEmpty() || !wanted(QStringLiteral("first page: ") + m.window))
            continue; // chosen in a dialog
        std::vector<double> ours, theirs;
        auto probe = app.openReport(reports.filePath(m.reportFile));
        for (int run = 0; run < runs; ++run) {
            theirs.push_back(clientMs(reader, probe->queryText()));
            QElapsedTimer t;
            t.start();
            std::unique_ptr<ReportWindow> w(ReportWindows::make(m.window));
            w->show();
            w->grab();
            ours.push_back(t.nsecsElapsed() / 1e6);
        }
        row(QStringLiteral("first page: %1").arg(m.window), median(ours), median(theirs),
            boxes.boxes.isEmpty() ? QString() : QStringLiteral("boxes: ") + boxes.lastText());
    }

    // The whole audit trail to PDF.
    if (wanted(QStringLiteral("pdf audit"))) {
        std::vector<double> ours, theirs, cpu;
        int pages = 0;
        for (int run = 0; run < runs; ++run) {
            auto report = app.openReport(reports.filePath(QStringLiteral("AuditReport.rpt")));
            // A trail past the reports' row limit is stopped: the PDF covers what they allow.
            if (quint64(auditLines) >= ReportLimits::maxRows())
                report->setQueryText(report->queryText().trimmed()
                                         + QStringLiteral(" LIMIT %1").arg(ReportLimits::maxRows() - 1),
                                     {});
            theirs.push_back(clientMs(reader, report->queryText()));
            cpu.push_back(0);
            ours.push_back(pdfMs(report, QDir(pdfDir).filePath(QStringLiteral("audit.pdf")), &pages, &cpu.back()));
        }
        row(QStringLiteral("pdf audit, %1 lines").arg(auditLines), median(ours), median(theirs),
            QStringLiteral("%1 pages, processor %2 ms").arg(pages).arg(median(cpu), 0, 'f', 0));
        if (pages > 0)
            ratioLine(QStringLiteral("pdf_audit_vs_reader"), median(ours) / median(theirs), 2);
        else
            out() << "pdf audit: no PDF (the trail is past the reports' limits)\n";
    }

    // Memory in a process of its own, so the cases above do not count.
    if (!wanted(QStringLiteral("memory")))
        return 0;
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--memory"), QStringLiteral("--audit-lines"), QString::number(auditLines)});
    child.waitForFinished(-1);
    return child.exitCode();
}
