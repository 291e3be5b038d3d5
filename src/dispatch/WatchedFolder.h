#pragma once
// The main window's 10-second job: imports every file dropped into the watched
// folder, while the setting "Automate Orders Receiving Without Series" is on.
#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <functional>

class QThread;

// Told on the window's thread.
class WatchedFolderEvents : public QObject {
    Q_OBJECT
signals:
    // The files handed over by one run have been imported and their messages shown.
    void importFinished();
    // Lines done of the file's lines, a few times a second while a file is imported.
    void progress(const QString &path, int done, int total);
};

class WatchedFolder {
public:
    // One run of the job. A file is imported once it has kept its size and time
    // since the previous run, so that a file still being written waits. The ready
    // files are imported one after the other on a thread of their own, while the
    // window goes on; the run returns at once. No run starts while any import is
    // running.
    static void tick();
    // True from the run that handed files over until importFinished.
    static bool importing();
    // Waits until the files handed over are imported (the program is closing),
    // then shows their messages.
    static void waitForImport();
    static WatchedFolderEvents *events();
    // Whether the setting reads as true: a number other than 0, or the word True.
    static bool enabled();
    // Only regular files up to ImportWithoutSeries::kMaxFileBytes are imported;
    // anything else is passed over with one message while it stays.
    // Forgets the files seen so far.
    static void reset();
    // Stops the file in hand before its next line (Cancel of the progress
    // window): nothing of it is stored, and it is not read again until it changes.
    static void stop();
    // What imports one file, on the import's thread; tests put a recorder here
    // (empty restores the import).
    using Importer = std::function<void(const QString &path, const QString &delimiter)>;
    static void setImporter(Importer importer);

private:
    struct Seen {
        qint64 size = -1;
        QDateTime modified;
        bool operator==(const Seen &o) const { return size == o.size && modified == o.modified; }
    };
    static QHash<QString, Seen> &seen();
    static bool &busy();
    // Files that are not regular or too large, told once while they stay.
    static QSet<QString> &passedOver();
    static Importer &importer();
    static QHash<QString, Seen> &stopped();
    static void showProgress(const QString &path, int done, int total);
    struct Work;
    static Work &work();
    static void complete(QThread *thread);
};
