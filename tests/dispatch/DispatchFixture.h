#pragma once
// Pending orders, order files and folders for the dispatch tests and benchmarks.
#include "ScramblerInverse.h"
#include "TestEnv.h"
#include "platform/Cp1252.h"
#include "platform/System.h"

#include <QDir>
#include <QFile>
#include <QFileDevice>
#include <QFileInfo>
#include <QLocale>
#include <QTemporaryDir>
#include <QProcess>
#include <QStringList>
#include <unistd.h>

struct PendingOrder {
    QString id;
    QString sortCode = QStringLiteral("10001");
    QVariant authorisedBy = QStringLiteral("supervisor");
    QVariant trace = QStringLiteral("7");
    QVariant accountType = QStringLiteral("Current");
    QVariant currency = QStringLiteral("ZMW");
    QVariant books = QStringLiteral("2");
    QVariant leaves = QStringLiteral("50");
    QVariant bookSize = QStringLiteral("Medium");
    QVariant start = QStringLiteral("000101");
    QVariant end = QStringLiteral("000200");
    QVariant clientName = QStringLiteral("Mwansa Trading");
    QVariant clientNo = QStringLiteral("12345");
    QVariant alternate = QStringLiteral("ALT-1");
    QString orderDate = QStringLiteral("2020-01-02"); // the entry date, which sending must not use
};

inline bool insertPending(const TestEnv &env, const PendingOrder &o)
{
    return env.exec(QStringLiteral("INSERT INTO cachedorders (OrderTrace, SortCode, AuthorisedBy, OrderID, AccountType, "
                                   "CurrencyName, OrderDate, NoofBooks, NoOfLeaves, BookSize, StartingChequeNo, EndChequeNo, "
                                   "ClientName, ClientNo, AlternateClientNo) "
                                   "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                    {o.trace, o.sortCode, o.authorisedBy, o.id, o.accountType, o.currency, o.orderDate, o.books,
                     o.leaves, o.bookSize, o.start, o.end, o.clientName, o.clientNo, o.alternate});
}

// The lines of an order file as the printer reads them; empty on a file that
// does not unscramble.
inline QStringList orderFileLines(const QString &path, bool *ok = nullptr)
{
    QFile f(path);
    QByteArray plain;
    const bool read = f.open(QIODevice::ReadOnly) && unscrambleBytes(f.readAll(), &plain);
    if (ok)
        *ok = read;
    QStringList lines = Platform::decodeCp1252(plain).split(QStringLiteral("\r\n"));
    if (read && !lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast(); // the last line ends with CR LF too
    return read ? lines : QStringList();
}

// Every file below a folder, hidden ones too.
inline QStringList filesBelow(const QString &folder)
{
    QStringList found;
    QDir dir(folder);
    for (const QFileInfo &fi : dir.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden)) {
        if (fi.isDir())
            found += filesBelow(fi.filePath());
        else
            found << fi.filePath();
    }
    return found;
}

inline bool chattr(const QString &flag, const QString &folder)
{
    QProcess p;
    p.start(QStringLiteral("chattr"), {flag, folder});
    return p.waitForFinished() && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// A folder that refuses new files even to root (tests run as root in CI). Where the
// immutable attribute is not allowed (a container without the capability), a link to
// /proc, which takes no new files, stands in the folder's place until it is restored.
inline bool setFolderReadOnly(const QString &folder, bool readOnly)
{
    const QString saved = folder + QStringLiteral(".writable");
    if (readOnly) {
        if (!QFileInfo(folder).isDir())
            return false;
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        if (geteuid() == 0 && (qEnvironmentVariableIsSet("PELQUIN_TEST_NO_CHATTR")
                               || !chattr(QStringLiteral("+i"), folder))) {
            if (!QDir().rename(folder, saved) || !QFile::link(QStringLiteral("/proc"), folder))
                return false;
        }
        QFile probe(folder + QStringLiteral("/.probe"));
        return !probe.open(QIODevice::WriteOnly);
    }
    if (QFileInfo(folder).isSymLink()) {
        QFile::remove(folder);
        QDir().rename(saved, folder);
    } else if (geteuid() == 0) {
        chattr(QStringLiteral("-i"), folder);
    }
    if (!QFileInfo(folder).isDir())
        return true;
    return QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// English month names, and a user of our own whose documents folder is
// <home>/Documents (the order file's last road); false when it cannot be made.
inline bool useTestUser(const QTemporaryDir &home)
{
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/.config")).toLocal8Bit());
    const QString documents = home.path() + QStringLiteral("/Documents");
    return QDir().mkpath(documents) && Platform::documentsFolder() == documents;
}
