#pragma once
// What every test of the record windows shares: a database of its own, a clerk
// of "Head Office" logged in, recorded message boxes, and no window left open
// from one case to the next.
#include "TestEnv.h"
#include "core/GenModule.h"
#include "platform/RecordingDialogs.h"
#include "records/RecordList.h"

#include <QApplication>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QtTest>

class RecordsTestCase : public QObject {
protected:
    std::unique_ptr<TestEnv> env;
    std::unique_ptr<Platform::RecordingDialogService> boxes;

    // For initTestCase, followed by REQUIRE_ENV(*env).
    void openEnv(const QString &tag)
    {
        env = std::make_unique<TestEnv>(tag);
        GenModule::branchName = QStringLiteral("Head Office");
        TestEnv::signIn(QStringLiteral("clerk1"));
        GenModule::sortCode = QStringLiteral("10001");
    }
    void beginCase() { boxes = std::make_unique<Platform::RecordingDialogService>(); }
    void endCase()
    {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (!w->parentWidget())
                w->deleteLater();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        boxes.reset();
        env->useAdminAccount();
    }

    // Each row of a query as its columns joined by "|"; empty after a failure.
    QStringList rowsOf(const QString &sql) const
    {
        QStringList rows;
        QSqlQuery q(env->admin());
        if (!q.exec(sql))
            return {QStringLiteral("<failed>")};
        while (q.next()) {
            QStringList cells;
            for (int c = 0; c < q.record().count(); ++c)
                cells << q.value(c).toString();
            rows << cells.join(QLatin1Char('|'));
        }
        return rows;
    }
    static QStringList itemTexts(const RecordList *list)
    {
        QStringList items;
        for (int i = 0; i < list->count(); ++i)
            items << list->itemText(i);
        return items;
    }
};
