/*
 * Finds the user's name and the program's folders, keeps the settings store and hands files to the
 * desktop. Most folder lookups try a test override first and then fall back to the environment or
 * to Qt's standard locations, working the answer out afresh on each call. What the program reads
 * comes from programFolder(), what it writes goes below dataFolder(), and ensureDataFolders() has
 * to succeed before the order folders can be relied on.
 */
#include "platform/System.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>

#include <pwd.h>
#include <unistd.h>

namespace Platform {

namespace {
QString &programFolderOverride()
{
    static QString folder;
    return folder;
}
QString &dataFolderOverride()
{
    static QString folder;
    return folder;
}
QString &executableFolderOverride()
{
    static QString folder;
    return folder;
}
QString executableFolder()
{
    return executableFolderOverride().isEmpty() ? QCoreApplication::applicationDirPath() : executableFolderOverride();
}
// <prefix>/share/pelquin when the executable lies in <prefix>/bin and that folder
// exists, else empty.
QString installedShareFolder()
{
    // The macro must be a string literal, as it is joined to the slash at compile time.
    // canonicalPath() then resolves links and ".." parts.
    const QDir share(executableFolder() + QStringLiteral("/" PELQUIN_SHARE_FROM_BIN));
    return share.exists() ? share.canonicalPath() : QString();
}
QString &userNameOverride()
{
    static QString name;
    return name;
}
QString &documentsOverride()
{
    static QString folder;
    return folder;
}
} // namespace

void setOsUserNameOverride(const QString &name) { userNameOverride() = name; }
void setDocumentsFolderOverride(const QString &folder) { documentsOverride() = folder; }

QString osUserName()
{
    if (!userNameOverride().isEmpty())
        return userNameOverride();
    // The effective user id decides, so a program started under another account reports that
    // account. USER is asked when the password database has no entry.
    if (const passwd *pw = getpwuid(geteuid()); pw && pw->pw_name)
        return QString::fromLocal8Bit(pw->pw_name).left(254);
    return qEnvironmentVariable("USER").left(254);
}

QString programFolder()
{
    if (!programFolderOverride().isEmpty())
        return programFolderOverride();
    const QString share = installedShareFolder();
    return share.isEmpty() ? executableFolder() : share;
}

// Looks at the executable's folder alone; setProgramFolder() does not change the answer.
bool runsInstalled() { return !installedShareFolder().isEmpty(); }

void setExecutableFolderOverride(const QString &folder)
{
    // Empty must stay empty: QDir would turn it into the current folder and the override could not
    // be lifted. Other paths are made absolute now, so a later change of the current folder does
    // not move them.
    executableFolderOverride() = folder.isEmpty() ? QString() : QDir(folder).absolutePath();
}

QString configFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/pelquin");
}

// The override wins over PELQUIN_HOME, and that over the XDG data home. A relative PELQUIN_HOME is
// resolved against the current folder at each call.
QString dataFolder()
{
    if (!dataFolderOverride().isEmpty())
        return dataFolderOverride();
    const QString env = qEnvironmentVariable("PELQUIN_HOME");
    if (!env.isEmpty())
        return QDir(env).absolutePath();
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/pelquin");
}

void setDataFolder(const QString &folder)
{
    dataFolderOverride() = folder.isEmpty() ? QString() : QDir(folder).absolutePath();
}

bool ensureDataFolders()
{
    const QString root = dataFolder();
    // ok is tested last in the chain below, so the remaining folders are still made and restricted
    // after one has failed.
    bool ok = true;
    // The empty entry is the data folder itself. It comes first, so it is closed to others before
    // anything is created inside it.
    for (const char *sub : {"", "/orders", "/fileorders", "/fileorders/archive", "/fileorders/failed"}) {
        const QString path = root + QLatin1String(sub);
        // Owner-only even when it stood before the first start: orders and
        // client numbers live here.
        ok = (QFileInfo(path).isDir() || QDir().mkpath(path))
             && QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner)
             && ok;
    }
    return ok;
}

void setProgramFolder(const QString &folder)
{
    programFolderOverride() = folder.isEmpty() ? QString() : QDir(folder).absolutePath();
}

QString documentsFolder()
{
    if (!documentsOverride().isEmpty())
        return documentsOverride();
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

QString exportFolder()
{
    const QString documents = documentsFolder();
    if (!documents.isEmpty() && QDir().mkpath(documents))
        return documents;
    return QDir::homePath();
}

bool makeOwnerOnly(const QString &path)
{
    return QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

// Blocks the caller for up to 10 seconds to start the opener and 15 more to see how it ends. error
// must not be null, as failures write to it unchecked.
bool openWithDesktop(const QString &path, QString *error)
{
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (opener.isEmpty()) {
        *error = QStringLiteral("no desktop opener (xdg-open) is installed");
        return false;
    }
    // On the heap because it may outlive this call: destroying a QProcess kills a process that
    // still runs.
    auto *p = new QProcess;
    // Merged, so that readAll() below also holds what the opener wrote to its error output.
    p->setProcessChannelMode(QProcess::MergedChannels);
    p->start(opener, {path});
    if (!p->waitForStarted(10000)) {
        *error = opener + QStringLiteral(" could not be started: ") + p->errorString();
        delete p;
        return false;
    }
    if (!p->waitForFinished(15000)) {
        // An opener that waits for the program it started is still serving the user.
        QObject::connect(p, &QProcess::finished, p, &QObject::deleteLater);
        return true;
    }
    // The exit code means something just after a normal exit, so a crash counts as a refusal
    // whatever the code.
    const bool ok = p->exitStatus() == QProcess::NormalExit && p->exitCode() == 0;
    if (!ok)
        *error = opener + QStringLiteral(" could not open the file (exit code %1): %2")
                              .arg(p->exitCode())
                              .arg(QString::fromLocal8Bit(p->readAll()).trimmed());
    delete p;
    return ok;
}

QString GetSetting(const QString &appName, const QString &section, const QString &key,
                   const QString &defaultValue)
{
    // The slash makes section a group within the store, so a slash inside section or key would
    // nest further.
    QSettings store(QStringLiteral("Pelquin"), appName);
    return store.value(section + QLatin1Char('/') + key, defaultValue).toString();
}

void SaveSetting(const QString &appName, const QString &section, const QString &key,
                 const QString &value)
{
    // The store writes its changes out when it is destroyed at the end of this function.
    QSettings store(QStringLiteral("Pelquin"), appName);
    store.setValue(section + QLatin1Char('/') + key, value);
}

} // namespace Platform
