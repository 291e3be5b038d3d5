#include "dispatch/ImportFiles.h"

#include "core/GenConnectionClass.h"
#include "core/Transaction.h"
#include "core/VbError.h"
#include "dispatch/ImportWithoutSeries.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QThread>

namespace ImportFiles {

namespace {
std::function<void(int, GenConnectionClass &)> &attemptObserver()
{
    static std::function<void(int, GenConnectionClass &)> observer;
    return observer;
}
} // namespace

void beforeAttempt(int attempt, GenConnectionClass &conn)
{
    if (attempt > 1)
        QThread::msleep(20 * attempt + QRandomGenerator::global()->bounded(20 * attempt));
    if (attemptObserver())
        attemptObserver()(attempt, conn);
}

void setAttemptObserver(std::function<void(int, GenConnectionClass &)> observer)
{
    attemptObserver() = std::move(observer);
}

FileIdentity FileIdentity::of(const QString &name, const QByteArray &content)
{
    return {name, content.size(),
            QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex())};
}

Stored identityStored(GenConnectionClass &conn, const FileIdentity &id)
{
    // The name is left out: a file copied or renamed is the same file. On a
    // cluster, a node that is behind must not answer "not imported".
    GenConnectionClass::SyncedReads synced(conn);
    RecordSetPtr rs = conn.GetRecordSet(QStringLiteral("SELECT COUNT(*) AS n FROM importedfiles WHERE ContentHash = ? "
                                                       "AND FileSize = ?"),
                                        {id.hash, id.size});
    if (!rs)
        return Stored::Unknown;
    return rs->field(QStringLiteral("n")).toInt() > 0 ? Stored::Yes : Stored::No;
}

bool storeIdentity(GenConnectionClass &conn, const FileIdentity &id, int lines, const QString &user)
{
    return bool(conn.GetRecordSet(QStringLiteral("INSERT INTO importedfiles (FileName, FileSize, ContentHash, "
                                                 "LinesStored, DateImported, ImportedBy) VALUES (?, ?, ?, ?, NOW(), ?)"),
                                  {id.name, id.size, id.hash, lines, user}));
}

qsizetype lineStart(const QByteArray &content, int line)
{
    qsizetype pos = 0;
    for (int n = 1; n < line && pos < content.size(); ++n) {
        while (pos < content.size() && content.at(pos) != '\r' && content.at(pos) != '\n')
            ++pos;
        if (pos < content.size() && content.at(pos) == '\r' && pos + 1 < content.size() && content.at(pos + 1) == '\n')
            ++pos;
        ++pos;
    }
    return std::min(pos, content.size());
}

bool writeNew(const QString &path, const QByteArray &content)
{
    if (path.isEmpty() || QFileInfo::exists(path))
        return false;
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size() && file.commit();
}

QString restFileName(const QString &fileName, int line)
{
    const QFileInfo info(fileName);
    return info.completeBaseName() + QStringLiteral(" from line ") + QString::number(line)
           + (info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix());
}

std::optional<QByteArray> readChosenFile(const QString &path, QString *why)
{
    using namespace ImportWithoutSeries;
    // A device or a pipe would be read without end (a pipe even blocks the opening).
    if (const auto refused = QFileInfo::exists(path) ? unreadableFile(path, false) : std::nullopt) {
        *why = *refused;
        return std::nullopt;
    }
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly)) {
        *why = QStringLiteral("it does not exist or cannot be opened");
        return std::nullopt;
    }
    const QByteArray content = file.read(kMaxFileBytes + 1);
    if (content.size() > kMaxFileBytes) { // grown since it was looked at
        *why = QStringLiteral("it is larger than %1 MiB").arg(kMaxFileBytes / (1024 * 1024));
        return std::nullopt;
    }
    return withoutByteOrderMark(content);
}

bool beginLocked(GenConnectionClass &conn, const QStringList &branches)
{
    if (!conn.beginTrans())
        return false;
    try {
        Transaction::lockNumbering(conn, branches);
    } catch (const VbError &) {
        return false;
    }
    return true;
}

} // namespace ImportFiles
