/*
 * Runs the external pdftotext program on a PDF and counts the pages in the text it returns.
 */
#include "PdfText.h"

#include <QProcess>

QString pdfText(const QString &path, QString *error)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), QStringLiteral("-enc"), QStringLiteral("UTF-8"),
                                          path, QStringLiteral("-")});
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        if (error)
            *error = QStringLiteral("pdftotext failed on %1: %2 %3")
                         .arg(path, p.errorString(), QString::fromLocal8Bit(p.readAllStandardError()));
        return QString();
    }
    return QString::fromUtf8(p.readAllStandardOutput());
}

int pdfPageCount(const QString &text)
{
    // A form feed ends a page, so "a\fb\f" counts 2 and the empty text of a failed run counts 0.
    return int(text.count(QLatin1Char('\f')));
}
