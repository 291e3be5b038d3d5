#pragma once
// Report files the report tests write for themselves.
#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

inline QString writeReportFile(const QTemporaryDir &dir, const QString &name, const QByteArray &text)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write %s", qPrintable(path));
    f.write(text);
    return path;
}
