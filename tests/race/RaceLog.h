#pragma once
// The log a race workstation writes to its folder and the race test reads back:
// one event a line, its time, its kind and its fields, separated by tabs. Times
// are microseconds of the system's monotonic clock, which every process of the
// machine shares, so that events of two workstations can be put in order.
#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>
#include <chrono>

namespace RaceLog {

inline qint64 now()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Box texts hold line breaks and tabs of their own.
inline QString escape(QString s)
{
    s.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    s.replace(QLatin1Char('\t'), QLatin1String("\\t"));
    s.replace(QLatin1Char('\n'), QLatin1String("\\n"));
    s.replace(QLatin1Char('\r'), QLatin1String("\\r"));
    return s;
}

inline QString unescape(const QString &s)
{
    QString out;
    out.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s.at(i);
        if (c != QLatin1Char('\\') || i + 1 == s.size()) {
            out += c;
            continue;
        }
        const QChar n = s.at(++i);
        out += n == QLatin1Char('t') ? QChar('\t') : n == QLatin1Char('n') ? QChar('\n') : n == QLatin1Char('r') ? QChar('\r') : n;
    }
    return out;
}

struct Event {
    qint64 time = 0;
    QString kind;
    QStringList fields;
    QString field(int i) const { return fields.value(i); }
    qint64 number(int i) const { return fields.value(i).toLongLong(); }
};

// Written line by line and flushed, so that a workstation that crashes leaves
// what it did up to then.
class Writer {
public:
    bool open(const QString &path)
    {
        file_.setFileName(path);
        return file_.open(QIODevice::WriteOnly | QIODevice::Append);
    }
    void write(const QString &kind, const QStringList &fields = {})
    {
        QStringList parts{QString::number(now()), kind};
        for (const QString &f : fields)
            parts << escape(f);
        file_.write(parts.join(QLatin1Char('\t')).toUtf8() + '\n');
        file_.flush();
    }

private:
    QFile file_;
};

inline QList<Event> read(const QString &path, bool *ok = nullptr)
{
    QList<Event> events;
    QFile f(path);
    if (ok)
        *ok = f.open(QIODevice::ReadOnly);
    else
        f.open(QIODevice::ReadOnly);
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.isEmpty())
            continue;
        const QStringList parts = QString::fromUtf8(line).split(QLatin1Char('\t'));
        Event e;
        e.time = parts.value(0).toLongLong();
        e.kind = parts.value(1);
        for (qsizetype i = 2; i < parts.size(); ++i)
            e.fields << unescape(parts.at(i));
        events << e;
    }
    return events;
}

} // namespace RaceLog
