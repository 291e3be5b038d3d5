// Windows inside the main window: one of each, and no empty frame left behind.
#include "core/ChildWindows.h"

#include <QCloseEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QtTest>

namespace {
// A window that may refuse to close, as windows with unsaved work do.
class Child : public QWidget {
public:
    bool refuse = false;
    explicit Child(const QString &name) { setObjectName(name); }

protected:
    void closeEvent(QCloseEvent *e) override
    {
        if (refuse)
            e->ignore();
        else
            e->accept();
    }
};
} // namespace

// Drives ChildWindows through a real QMdiArea that init() makes and registers afresh for each
// test. The tests hand a Child to show(), look it up again by object name with find(), and close
// it by its own close() or through the frame the area put round it. Closing has to end both
// objects, and a refusal has to keep both.
class tst_childwindows : public QObject {
    Q_OBJECT
    QMdiArea *area = nullptr;

    static void settle()
    {
        // processEvents() alone does not run deferred deletes here, so they are sent by hand.
        // Three rounds leave room for a deletion that schedules another, such as window and frame.
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::processEvents();
        }
    }

private slots:
    void init()
    {
        area = new QMdiArea;
        area->show();
        ChildWindows::setMdiArea(area);
    }
    void cleanup()
    {
        // Unregistered before the delete, so that ChildWindows is not left pointing at a dead
        // area.
        ChildWindows::setMdiArea(nullptr);
        delete area;
    }

    void showTwiceKeepsOneWindow()
    {
        auto *w = new Child(QStringLiteral("frmOne"));
        ChildWindows::show(w);
        QCOMPARE(ChildWindows::find(QStringLiteral("frmOne")), w);
        ChildWindows::show(ChildWindows::find(QStringLiteral("frmOne")));
        QCOMPARE(area->subWindowList().size(), 1);
    }

    void closing_data()
    {
        QTest::addColumn<bool>("byFrame");
        QTest::newRow("the window's own Close") << false;
        QTest::newRow("the frame's close box") << true;
    }
    void closing()
    {
        QFETCH(bool, byFrame);
        // A QPointer turns null when its object is destroyed, which is how the checks after
        // settle() see the deletion.
        QPointer<Child> w = new Child(QStringLiteral("frmTwo"));
        ChildWindows::show(w);
        QPointer<QMdiSubWindow> frame = area->subWindowList().value(0);
        QVERIFY(frame);
        if (byFrame)
            frame->close();
        else
            w->close();
        settle();
        QVERIFY(!w);
        QVERIFY(!frame);
        QVERIFY(area->subWindowList().isEmpty());
        QVERIFY(!ChildWindows::find(QStringLiteral("frmTwo")));
    }

    void refusedCloseKeepsWindowAndFrame()
    {
        QPointer<Child> w = new Child(QStringLiteral("frmThree"));
        w->refuse = true;
        ChildWindows::show(w);
        w->close();
        // The refusal has to hold by this route too, since closing the frame asks the window
        // inside.
        area->subWindowList().value(0)->close();
        settle();
        QVERIFY(w);
        QCOMPARE(area->subWindowList().size(), 1);
        QVERIFY(area->subWindowList().value(0)->isVisible());
        w->refuse = false;
    }
};

QTEST_MAIN(tst_childwindows)
#include "tst_childwindows.moc"
