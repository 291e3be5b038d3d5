#pragma once
// What both text-order imports know about a file as a whole: its identity in
// importedfiles, which keeps a file from being stored twice, and the pieces a
// stopped file is cut into.
#include <QByteArray>
#include <QString>
#include <optional>

class GenConnectionClass;

namespace ImportFiles {

// What an import file is known by in importedfiles: its own name, its size and
// the hash of its content.
struct FileIdentity {
    QString name;
    qint64 size = 0;
    QString hash;
    static FileIdentity of(const QString &name, const QByteArray &content);
};

enum class Stored { Yes, No, Unknown };

// Whether the file's orders are stored already; Unknown when the server could
// not be asked (its box was shown).
Stored identityStored(GenConnectionClass &conn, const FileIdentity &id);
// Inside the import's transaction, so that the identity and the orders are
// stored together or not at all.
bool storeIdentity(GenConnectionClass &conn, const FileIdentity &id, int lines, const QString &user);

// Where line (from 1) starts in content, read with the same line ends as the
// line reader.
qsizetype lineStart(const QByteArray &content, int line);

// Writes a file that does not exist yet; false when it exists or cannot be written.
bool writeNew(const QString &path, const QByteArray &content);

// "<name> from line N.<ext>": the lines of a stopped file from its bad line on.
QString restFileName(const QString &fileName, int line);

// The content of a file chosen by hand, without a UTF-8 byte-order mark, or why
// it is not read (not a regular file, too large, cannot be opened).
std::optional<QByteArray> readChosenFile(const QString &path, QString *why);

} // namespace ImportFiles
