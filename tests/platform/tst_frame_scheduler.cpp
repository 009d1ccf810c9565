// Work put off until after the next frame: it runs once, after a frame, and
// not at all once its context is gone.

#include "platform/FrameScheduler.h"

#include <QQuickWindow>
#include <QtTest>
#include <memory>

using namespace Qt::StringLiterals;

class TestFrameScheduler : public QObject
{
    Q_OBJECT

    std::unique_ptr<QQuickWindow> window;

private slots:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariable("QT_QPA_PLATFORM") != u"offscreen"_s)
            QFAIL("needs a display: run the tests under xvfb-run (see the README)");
        window = std::make_unique<QQuickWindow>();
        window->resize(100, 100);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        FrameScheduler::setWindow(window.get());
    }

    void cleanupTestCase()
    {
        FrameScheduler::setWindow(nullptr);
        window.reset();
    }

    // Frames swapped while the first call still waits in the queue must not
    // run the work again (a page opened once per frame).
    void runsOnceWhenFramesQueueUp()
    {
        QObject context;
        int runs = 0;
        FrameScheduler::afterNextFrame(&context, [&runs] { ++runs; });
        emit window->frameSwapped();
        emit window->frameSwapped();
        emit window->frameSwapped();
        QCOMPARE(runs, 0); // after the frame, not during it
        QTRY_COMPARE(runs, 1);
        window->update();
        QSignalSpy frame(window.get(), &QQuickWindow::frameSwapped);
        QVERIFY(frame.wait(30000));
        QTest::qWait(50);
        QCOMPARE(runs, 1);
    }

    void nothingOnceTheContextIsGone()
    {
        int runs = 0;
        {
            QObject context;
            FrameScheduler::afterNextFrame(&context, [&runs] { ++runs; });
            emit window->frameSwapped();
        }
        QSignalSpy frame(window.get(), &QQuickWindow::frameSwapped);
        window->update();
        QVERIFY(frame.wait(30000));
        QTest::qWait(50);
        QCOMPARE(runs, 0);
    }
};

QTEST_MAIN(TestFrameScheduler)
#include "tst_frame_scheduler.moc"
