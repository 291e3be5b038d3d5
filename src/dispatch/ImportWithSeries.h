#pragma once
// Orders whose cheque series the file fixes already, read from a delimited text
// file chosen by hand and stored as pending, unauthorised orders. A file is
// stored once: in one transaction, line by line, with its identity.
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class GenConnectionClass;

namespace ImportWithSeries {

// The twelve fields of one line: its first character is skipped and every field
// is followed by the delimiter. Nothing when a delimiter is missing.
std::optional<QStringList> parseLine(const QString &line, const QString &delimiter);

// Why a line's twelve fields cannot be stored as they stand, naming the field.
std::optional<QString> lineFault(const QStringList &fields);

// The progress bar's value for the number of the next line: up to 20 itself,
// then counting round 1 to 20 again.
int progressValue(int nextLine);

// What the window hears of a running import and how it stops it.
struct Watcher {
    // Lines done of the file's lines, with the fields of the last one done:
    // after the first line, the last, and at most every ImportFiles::kProgressMs
    // between; window events run here.
    std::function<void(int done, int total, const QStringList &fields)> linesDone;
    // Asked before each line. A stopped import stores nothing.
    std::function<bool()> stopRequested;
};

// Imports the file at path, showing its own messages. False when the file was
// not read at all (nothing was started).
bool importFile(GenConnectionClass &connection, const QString &path, const QString &delimiter,
                const Watcher &watcher);

// True while a file is being imported.
bool isRunning();

// Called after each stored line, once window events have run. Tests use it to
// act in the middle of a file.
void setLineObserver(std::function<void(int line, GenConnectionClass &connection)> observer);

} // namespace ImportWithSeries
