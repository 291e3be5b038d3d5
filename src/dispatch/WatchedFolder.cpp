#include "dispatch/WatchedFolder.h"

#include "core/Settings.h"
#include "dispatch/ImportWithoutSeries.h"

#include "platform/Dialogs.h"
#include "platform/System.h"

#include <QDir>
#include <QFileInfo>

QString ImportWithoutSeries::watchedFolderPath() { return Platform::dataFolder() + QStringLiteral("/fileorders"); }
QString ImportWithoutSeries::failedFolderPath() { return watchedFolderPath() + QStringLiteral("/failed"); }

QHash<QString, WatchedFolder::Seen> &WatchedFolder::seen()
{
    static QHash<QString, Seen> files;
    return files;
}

QSet<QString> &WatchedFolder::passedOver()
{
    static QSet<QString> files;
    return files;
}

bool &WatchedFolder::busy()
{
    static bool b = false;
    return b;
}

void WatchedFolder::reset()
{
    seen().clear();
    passedOver().clear();
}

WatchedFolder::Importer &WatchedFolder::importer()
{
    static Importer i;
    return i;
}

void WatchedFolder::setImporter(Importer i) { importer() = std::move(i); }

bool WatchedFolder::enabled()
{
    const QString value =
        GenModule::ReadIni(QStringLiteral("Automate Orders Receiving Without Series"), QStringLiteral("0")).trimmed();
    if (value.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
        return true;
    bool ok = false;
    const double number = value.toDouble(&ok);
    return ok && number != 0;
}

void WatchedFolder::tick()
{
    // The import lets window events run, so this can be called again from inside it.
    if (busy() || ImportWithoutSeries::isRunning() || !enabled())
        return;
    busy() = true;
    const QDir folder(ImportWithoutSeries::watchedFolderPath());
    QHash<QString, Seen> now;
    // Links, devices and pipes too, so that each is passed over with its message.
    const QFileInfoList files =
        folder.exists() ? folder.entryInfoList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot,
                                               QDir::Name)
                        : QFileInfoList();
    QSet<QString> refused;
    for (const QFileInfo &file : files) {
        if (file.isDir() && !file.isSymLink())
            continue; // the archive and failed folders
        const QString path = file.absoluteFilePath();
        if (const auto why = ImportWithoutSeries::unreadableFile(path, true)) {
            refused.insert(path);
            if (!passedOver().contains(path))
                Platform::MsgBox(QStringLiteral("The file ") + QDir::toNativeSeparators(path)
                                     + QStringLiteral(" in the watched folder was passed over: ") + *why
                                     + QStringLiteral(". Only regular files of at most %1 MiB are imported; it stays "
                                                      "where it is and is not read.")
                                           .arg(ImportWithoutSeries::kMaxFileBytes / (1024 * 1024)),
                                 Platform::vbExclamation, QStringLiteral("File Passed Over"));
            continue;
        }
        const Seen current{file.size(), file.lastModified()};
        const auto before = seen().constFind(path);
        if (before == seen().constEnd() || !(before.value() == current)) {
            now.insert(path, current); // new or still growing: look again next time
            continue;
        }
        if (importer())
            importer()(path, QStringLiteral("|"));
        else
            GenModule::receiveOrdersWithoutSeries(path, QStringLiteral("|"));
        if (QFileInfo::exists(path)) {
            // Left in place (nothing stored): it is read again once it is unchanged.
            QFileInfo after(path);
            now.insert(path, Seen{after.size(), after.lastModified()});
        }
    }
    seen() = now;
    passedOver() = refused;
    busy() = false;
}
