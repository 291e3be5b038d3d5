#include "dispatch/WatchedFolder.h"

#include "core/Settings.h"
#include "dispatch/ImportWithoutSeries.h"

#include "platform/Dialogs.h"
#include "platform/System.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QPointer>
#include <QProgressDialog>
#include <QDir>
#include <QFileInfo>
#include <QThread>

#include <atomic>
#include <memory>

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

namespace {
std::atomic<bool> stopRequested{false};

QPointer<QProgressDialog> &progressWindow()
{
    static QPointer<QProgressDialog> w;
    return w;
}
} // namespace

QHash<QString, WatchedFolder::Seen> &WatchedFolder::stopped()
{
    static QHash<QString, Seen> files;
    return files;
}

void WatchedFolder::stop() { stopRequested.store(true); }

void WatchedFolder::showProgress(const QString &path, int done, int total)
{
    emit events()->progress(path, done, total);
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()) || !importing())
        return;
    QPointer<QProgressDialog> &w = progressWindow();
    if (!w) {
        w = new QProgressDialog;
        w->setObjectName(QStringLiteral("dlgWatchedFolderProgress"));
        w->setWindowTitle(QStringLiteral("Receiving Orders Without Series"));
        w->setCancelButtonText(QStringLiteral("&Cancel"));
        w->setAutoClose(false);
        w->setAutoReset(false);
        // Shown only for a file that takes a while.
        w->setMinimumDuration(500);
        w->setAttribute(Qt::WA_DeleteOnClose, false);
        QObject::connect(w, &QProgressDialog::canceled, [] { stop(); });
    }
    w->setLabelText(QStringLiteral("Importing %1: lines read = %2 of %3")
                        .arg(QDir::toNativeSeparators(path))
                        .arg(done)
                        .arg(total));
    w->setMaximum(total);
    w->setValue(done);
}

bool &WatchedFolder::busy()
{
    static bool b = false;
    return b;
}

// The files handed to the import's thread, and those of them still in place after it.
struct WatchedFolder::Work {
    QThread *thread = nullptr;
    std::shared_ptr<QHash<QString, Seen>> left; // written by the thread, read once it has ended
    std::shared_ptr<QHash<QString, Seen>> stopped; // the same, of the files stopped by Cancel
};

WatchedFolder::Work &WatchedFolder::work()
{
    static Work w;
    return w;
}

WatchedFolderEvents *WatchedFolder::events()
{
    static auto *e = new WatchedFolderEvents; // outlives every run, to the end of the program
    return e;
}

bool WatchedFolder::importing() { return work().thread != nullptr; }

void WatchedFolder::complete(QThread *thread)
{
    Work &w = work();
    if (!thread || w.thread != thread)
        return; // already completed by waitForImport
    // Left in place (nothing stored): read again once it is unchanged.
    for (auto it = w.left->cbegin(); it != w.left->cend(); ++it)
        seen().insert(it.key(), it.value());
    for (auto it = w.stopped->cbegin(); it != w.stopped->cend(); ++it)
        stopped().insert(it.key(), it.value());
    w = Work();
    thread->deleteLater();
    if (QProgressDialog *progress = progressWindow()) {
        progress->reset();
        progress->hide();
    }
    ImportWithoutSeries::release();
    Platform::showQueuedMessages();
    emit events()->importFinished();
}

void WatchedFolder::waitForImport()
{
    QThread *thread = work().thread;
    if (!thread)
        return;
    // Calls queued for this thread (a question to answer, say) run while waiting.
    while (!thread->wait(QDeadlineTimer(20)))
        QCoreApplication::sendPostedEvents(QCoreApplication::instance(), QEvent::MetaCall);
    complete(thread);
}

void WatchedFolder::reset()
{
    seen().clear();
    passedOver().clear();
    stopped().clear();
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
    // A box shown here lets window events run, so this can be called again from inside it.
    if (busy() || importing() || ImportWithoutSeries::isRunning() || !enabled())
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
    QStringList ready;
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
        // Stopped by the user: left alone until it changes.
        if (const auto stop = stopped().constFind(path); stop != stopped().constEnd()) {
            if (stop.value() == current)
                continue;
            stopped().erase(stop);
        }
        const auto before = seen().constFind(path);
        if (before == seen().constEnd() || !(before.value() == current)) {
            now.insert(path, current); // new or still growing: look again next time
            continue;
        }
        ready.append(path);
    }
    passedOver() = refused;
    busy() = false;
    // An import chosen by hand may have started while a box was shown. Files
    // claimed by a program that was killed are settled on the thread too.
    const bool left = ready.isEmpty() && ImportWithoutSeries::leftClaimsExist();
    if ((ready.isEmpty() && !left) || !ImportWithoutSeries::claim()) {
        for (const QString &path : std::as_const(ready))
            now.insert(path, seen().value(path));
        seen() = now;
        return;
    }
    seen() = now;

    const Importer import = importer();
    const ImportWithoutSeries::LoginValues login = ImportWithoutSeries::LoginValues::current();
    // Only this run's own copies cross over; the thread makes its own connection.
    auto handed = std::make_shared<QStringList>(ready);
    auto stayed = std::make_shared<QHash<QString, Seen>>();
    auto stoppedHere = std::make_shared<QHash<QString, Seen>>();
    stopRequested.store(false);
    QThread *thread = QThread::create([handed, stayed, stoppedHere, import, login] {
        if (handed->isEmpty() && !import)
            ImportWithoutSeries::settleLeftClaims();
        ImportWithoutSeries::Progress progress;
        progress.linesDone = [](const QString &path, int done, int total) {
            QMetaObject::invokeMethod(events(), [path, done, total] { showProgress(path, done, total); },
                                      Qt::QueuedConnection);
        };
        progress.stopRequested = [] { return stopRequested.load(); };
        for (const QString &path : std::as_const(*handed)) {
            if (stopRequested.load())
                break; // the rest waits for the next run
            if (import)
                import(path, QStringLiteral("|"));
            else
                ImportWithoutSeries::importFile(path, QStringLiteral("|"), login,
                                                ImportWithoutSeries::WhenGone::Quiet, progress);
            const QFileInfo after(path);
            if (after.exists())
                (stopRequested.load() ? stoppedHere : stayed)->insert(path, Seen{after.size(), after.lastModified()});
        }
    });
    work() = Work{thread, stayed, stoppedHere};
    QObject::connect(thread, &QThread::finished, events(), [thread] { complete(thread); });
    thread->start();
}
