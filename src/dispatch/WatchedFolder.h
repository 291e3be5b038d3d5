#pragma once
// The main window's 10-second job: imports every file dropped into the watched
// folder, while the setting "Automate Orders Receiving Without Series" is on.
#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QString>
#include <functional>

class WatchedFolder {
public:
    // One run of the job. A file is imported once it has kept its size and time
    // since the previous run, so that a file still being written waits.
    static void tick();
    // Whether the setting reads as true: a number other than 0, or the word True.
    static bool enabled();
    // Only regular files up to ImportWithoutSeries::kMaxFileBytes are imported;
    // anything else is passed over with one message while it stays.
    // Forgets the files seen so far.
    static void reset();
    // What imports one file; tests put a recorder here (empty restores the import).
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
};
