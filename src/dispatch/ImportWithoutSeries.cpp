// One file without series: framed into lines, planned line by line and stored
// in one transaction, then archived (or, from the watched folder, set aside).
#include "dispatch/ImportWithoutSeries.h"

#include "core/GenConnectionClass.h"
#include "core/GenModule.h"
#include "core/VbError.h"
#include "dispatch/ImportPlan.h"
#include "platform/Cp1252.h"
#include "platform/Dialogs.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace ImportWithoutSeries {

namespace {

bool running = false;

std::function<void(int, GenConnectionClass &)> &lineObserver()
{
    static std::function<void(int, GenConnectionClass &)> observer;
    return observer;
}

std::function<QDateTime()> &clock()
{
    static std::function<QDateTime()> c;
    return c;
}

const QString kErrorTitle = QStringLiteral("System Encountered An Error");

class FileImport {
public:
    FileImport(GenConnectionClass &connection, QString path, QString delimiter, QStringList lines)
        : conn_(connection), path_(std::move(path)), delimiter_(std::move(delimiter)), lines_(std::move(lines))
    {
    }
    void run();

private:
    std::optional<Failure> planLines(const QVector<QStringList> &fields);
    void finish(const std::optional<Failure> &failure);
    void reportBroken(const Failure &failure);

    GenConnectionClass &conn_;
    QString path_, delimiter_;
    QStringList lines_;
    Statements statements_{conn_};
    RowWriter rows_{statements_};
};

void FileImport::run()
{
    QVector<QStringList> fields;
    std::optional<Failure> badFrame;
    for (int i = 0; i < lines_.size(); ++i) {
        auto f = parseLine(lines_.at(i), delimiter_);
        if (!f) {
            badFrame = Failure{i + 1, QStringLiteral("Invalid procedure call or argument: the line does not hold "
                                                     "nine fields each followed by the delimiter"),
                               false};
            break;
        }
        fields.append(*f);
    }

    const OrderNumbering::SeriesMode mode = OrderNumbering::seriesMode(GenModule::SeriesType);
    if (!fields.isEmpty() && mode == OrderNumbering::SeriesMode::Unsupported) {
        Platform::MsgBox(QStringLiteral("The specified cheque book series ") + GenModule::SeriesType
                             + QStringLiteral(" is not supported. Please consult your Pelq support team."),
                         Platform::vbInformation, QStringLiteral("Unsupported Series"));
        return;
    }

    // Row locks only, no gap locks, while window events run between lines.
    conn_.GetRecordSet(QStringLiteral("SET SESSION TRANSACTION ISOLATION LEVEL READ COMMITTED"));
    if (!conn_.beginTrans()) {
        Failure f;
        statements_.describeFailure(1, &f);
        reportBroken(f);
        return;
    }
    std::optional<Failure> failure = fields.isEmpty() ? std::nullopt : planLines(fields);
    if (failure && failure->broken) {
        reportBroken(*failure);
        return;
    }
    // The lines before the failing one (or all of them) are stored, each whole.
    Failure stored;
    if (!rows_.store(&stored)) {
        if (stored.broken) {
            reportBroken(stored);
            return;
        }
        failure = stored;
    }
    if (!failure && badFrame)
        failure = badFrame;
    finish(failure);
}

std::optional<Failure> FileImport::planLines(const QVector<QStringList> &fields)
{
    Failure f;
    TextKeys keys;
    LinePlanner planner(statements_, keys, rows_, OrderNumbering::seriesMode(GenModule::SeriesType),
                        GenModule::sortCode);
    if (!keys.open(statements_, &f) || !planner.prepare(fields, &f))
        return f;
    for (int i = 0; i < fields.size(); ++i) {
        if (!planner.plan(fields.at(i), i + 1, &f)) {
            rows_.dropLine();
            return f;
        }
        if (lineObserver())
            lineObserver()(i + 1, conn_);
        QCoreApplication::processEvents();
    }
    return std::nullopt;
}

void FileImport::reportBroken(const Failure &failure)
{
    conn_.rollbackTrans();
    Platform::MsgBox(failure.reason + QStringLiteral("\n\nNothing of the file ") + QDir::toNativeSeparators(path_)
                         + QStringLiteral(" was stored; it stays where it is and can be imported again."),
                     Platform::vbExclamation, kErrorTitle);
}

void FileImport::finish(const std::optional<Failure> &failure)
{
    const QFileInfo info(path_);
    const bool watched = QFileInfo(info.absolutePath()).canonicalFilePath()
                         == QFileInfo(watchedFolderPath()).canonicalFilePath();
    const QDateTime now = clock() ? clock()() : QDateTime::currentDateTime();

    QString target;
    if (!failure) {
        const QString folder = importArchiveFolder(info.absoluteFilePath(), now);
        if (QDir().mkpath(folder))
            target = freePath(folder, importArchiveName(info.fileName(), now));
    } else if (watched) {
        if (QDir().mkpath(failedFolderPath()))
            target = freePath(failedFolderPath(), info.fileName());
    }
    const bool moves = !failure || watched;
    if (moves && (target.isEmpty() || !QFile::rename(info.absoluteFilePath(), target))) {
        // Stored only together with the file leaving its folder, so nothing is stored twice.
        conn_.rollbackTrans();
        Platform::MsgBox(QStringLiteral("Path/File access error: the file ") + QDir::toNativeSeparators(path_)
                             + QStringLiteral(" could not be moved to ")
                             + QDir::toNativeSeparators(target.isEmpty() ? info.absolutePath() : target)
                             + QStringLiteral(". Nothing of it was stored."),
                         Platform::vbExclamation, kErrorTitle);
        return;
    }
    if (!conn_.commitTrans()) {
        if (moves)
            QFile::rename(target, info.absoluteFilePath());
        Platform::MsgBox(conn_.lastError().text() + QStringLiteral("\n\nNothing of the file ")
                             + QDir::toNativeSeparators(path_)
                             + QStringLiteral(" was stored; it stays where it is and can be imported again."),
                         Platform::vbExclamation, kErrorTitle);
        return;
    }
    if (!failure)
        return;
    QString text = failure->reason + QStringLiteral("\n\nFile: ") + QDir::toNativeSeparators(path_)
                   + QStringLiteral("\nLine: ") + QString::number(failure->line) + QStringLiteral("\n\n");
    text += failure->line > 1 ? QStringLiteral("The lines before it are stored; this line and the lines after it are not.")
                              : QStringLiteral("No line of the file is stored.");
    if (watched)
        text += QStringLiteral(" The file was moved to ") + QDir::toNativeSeparators(target)
                + QStringLiteral(" so that it is not read again.");
    else
        text += QStringLiteral(" The file stays where it is.");
    Platform::MsgBox(text, Platform::vbExclamation, kErrorTitle);
}

struct RunningFlag {
    RunningFlag() { running = true; }
    ~RunningFlag() { running = false; }
};

} // namespace

QString importArchiveFolder(const QString &filePath, const QDateTime &when)
{
    return QFileInfo(filePath).absolutePath() + QStringLiteral("/archive/") + QString::number(when.date().year())
           + QLatin1Char('/') + QString::number(when.date().month());
}

QString importArchiveName(const QString &fileName, const QDateTime &when)
{
    return QString::number(when.date().day()) + QString::number(when.time().hour())
           + QString::number(when.time().minute()) + QString::number(when.time().second()) + fileName;
}

QString freePath(const QString &folder, const QString &fileName)
{
    const QFileInfo name(fileName);
    const QString base = name.completeBaseName();
    const QString suffix = name.suffix().isEmpty() ? QString() : QLatin1Char('.') + name.suffix();
    QString candidate = folder + QLatin1Char('/') + fileName;
    for (int i = 2; QFileInfo::exists(candidate); ++i)
        candidate = folder + QLatin1Char('/') + base + QLatin1Char('(') + QString::number(i) + QLatin1Char(')') + suffix;
    return candidate;
}

bool isRunning() { return running; }

void setLineObserver(std::function<void(int, GenConnectionClass &)> observer)
{
    lineObserver() = std::move(observer);
}

void setClock(std::function<QDateTime()> now) { clock() = std::move(now); }

} // namespace ImportWithoutSeries

namespace GenModule {

QString receiveOrdersWithoutSeries(QString path, QString delimiter)
{
    using namespace ImportWithoutSeries;
    if (isRunning())
        return QString();
    if (delimiter.isEmpty()) {
        Platform::MsgBox(QStringLiteral("Please choose or type the delimiter that separates the fields of the file."),
                         Platform::vbInformation, QStringLiteral("Incomplete Request"));
        return QString();
    }
    RunningFlag flag;
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly)) {
        Platform::MsgBox(QStringLiteral("File not found"), Platform::vbExclamation, kErrorTitle);
        return QString();
    }
    const QStringList lines = splitLines(Platform::decodeCp1252(file.readAll()));
    file.close();
    GenConnectionClass connection;
    try {
        FileImport(connection, path, delimiter, lines).run();
    } catch (const VbError &e) {
        connection.rollbackTrans();
        Platform::MsgBox(e.description, Platform::vbExclamation, kErrorTitle);
    }
    return QString();
}

} // namespace GenModule
