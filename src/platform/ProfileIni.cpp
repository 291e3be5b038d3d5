#include "platform/ProfileIni.h"
#include "platform/Cp1252.h"

#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringList>

namespace Platform {

namespace {

QStringList readLines(const QString &file, bool *exists)
{
    QFile f(file);
    *exists = f.open(QIODevice::ReadOnly);
    if (!*exists)
        return {};
    const QByteArray bytes = f.readAll();
    // A file saved by an editor that marks its encoding: the mark is not part of
    // the first line, and the text after it is in the encoding it names.
    const auto marked = QStringConverter::encodingForData(bytes);
    QString text = marked ? QStringDecoder(*marked).decode(bytes) : decodeCp1252(bytes);
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QStringList lines = text.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// The section name of a "[name]" line, or a null string.
QString sectionOf(const QString &line)
{
    const QString t = line.trimmed();
    if (t.startsWith(QLatin1Char('[')) && t.endsWith(QLatin1Char(']')))
        return t.mid(1, t.size() - 2).trimmed();
    return QString();
}

bool splitKey(const QString &line, QString *key, QString *value)
{
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    if (eq < 0)
        return false;
    *key = line.left(eq).trimmed();
    *value = line.mid(eq + 1).trimmed();
    return true;
}

} // namespace

QString readProfileString(const QString &file, const QString &section, const QString &key,
                          const QString &defaultValue, int maxChars)
{
    bool exists = false;
    const QStringList lines = readLines(file, &exists);
    bool inSection = false;
    for (const QString &line : lines) {
        const QString s = sectionOf(line);
        if (!s.isNull()) {
            inSection = s.compare(section, Qt::CaseInsensitive) == 0;
            continue;
        }
        if (!inSection)
            continue;
        QString k, v;
        if (splitKey(line, &k, &v) && k.compare(key, Qt::CaseInsensitive) == 0) {
            // A value in matching quotes comes back without them.
            if (v.size() >= 2 && ((v.startsWith(QLatin1Char('"')) && v.endsWith(QLatin1Char('"')))
                                  || (v.startsWith(QLatin1Char('\'')) && v.endsWith(QLatin1Char('\'')))))
                v = v.mid(1, v.size() - 2);
            return v.left(maxChars);
        }
    }
    return defaultValue.left(maxChars);
}

bool holdsLineBreak(const QString &text)
{
    return text.contains(QLatin1Char('\r')) || text.contains(QLatin1Char('\n'));
}

bool fitsFile(const QString &text)
{
    bool ok = false;
    encodeCp1252(text, &ok);
    return ok;
}

bool writeProfileString(const QString &file, const QString &section, const QString &key,
                        const QString &value)
{
    // A line break would end the value there and make the rest a key of its own;
    // a character outside the file's code page would come back as "?".
    if (holdsLineBreak(value) || holdsLineBreak(key) || holdsLineBreak(section) || !fitsFile(value) || !fitsFile(key)
        || !fitsFile(section))
        return false;
    bool exists = false;
    QStringList lines = readLines(file, &exists);
    const QString entry = key + QLatin1Char('=') + value;

    qsizetype sectionLine = -1, insertAt = -1;
    bool inSection = false, done = false;
    for (qsizetype i = 0; i < lines.size() && !done; ++i) {
        const QString s = sectionOf(lines[i]);
        if (!s.isNull()) {
            if (inSection)
                break;
            inSection = s.compare(section, Qt::CaseInsensitive) == 0;
            if (inSection)
                sectionLine = insertAt = i;
            continue;
        }
        if (!inSection)
            continue;
        QString k, v;
        if (splitKey(lines[i], &k, &v) && k.compare(key, Qt::CaseInsensitive) == 0) {
            lines[i] = k + QLatin1Char('=') + value;
            done = true;
        } else if (!lines[i].trimmed().isEmpty()) {
            insertAt = i;
        }
    }
    if (!done) {
        if (sectionLine < 0) {
            lines << QLatin1Char('[') + section + QLatin1Char(']') << entry;
        } else {
            lines.insert(insertAt + 1, entry);
        }
    }

    QByteArray bytes;
    for (const QString &line : lines) {
        bytes += encodeCp1252Lossy(line);
        bytes += "\r\n";
    }
    // The file holds the database password and the password key: readable by its
    // owner only, also when it was made by hand with wider rights.
    const QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    QSaveFile out(file);
    if (out.open(QIODevice::WriteOnly)) {
        out.setPermissions(ownerOnly);
        return out.write(bytes) == bytes.size() && out.commit();
    }
    // A folder that takes no new file (so no temporary one beside the settings)
    // may still let the file itself be written: write it in place.
    if (!exists)
        return false;
    QFile inPlace(file);
    if (!inPlace.open(QIODevice::ReadWrite | QIODevice::ExistingOnly))
        return false;
    inPlace.setPermissions(ownerOnly);
    return inPlace.write(bytes) == bytes.size() && inPlace.resize(bytes.size()) && inPlace.flush();
}

} // namespace Platform
