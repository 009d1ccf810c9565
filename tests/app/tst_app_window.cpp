#include "AppProcess.h"

#include <QImage>
#include <QtTest>

using namespace Qt::StringLiterals;

// The real app binary: every screen loads, and the window opens and draws.
class TestAppWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariable("QT_QPA_PLATFORM") != u"offscreen"_s)
            QFAIL("needs a display: run the tests under xvfb-run (see the README)");
    }

    void selfTestLoadsEveryScreen()
    {
        AppProcess app;
        const int code = app.run({u"--self-test"_s});
        QVERIFY2(code == 0, qPrintable(app.output()));
        QVERIFY2(app.output().contains(u"self-test passed"_s), qPrintable(app.output()));
    }

    void firstScreenIsDrawn()
    {
        AppProcess app;
        const QString shot = testOutputDir(u"screenshots"_s) + u"/first-screen.png"_s;
        QFile::remove(shot);
        const int code = app.run({u"--screenshot"_s, shot});
        QVERIFY2(code == 0, qPrintable(app.output()));
        const QImage image(shot);
        QVERIFY(!image.isNull());
        QCOMPARE(image.width() / image.devicePixelRatio(), 400.0);
        QCOMPARE(image.height() / image.devicePixelRatio(), 800.0);
        // The tool bar is drawn in the primary colour: Material backgrounds are there.
        const QColor bar = image.pixelColor(image.width() / 2, 4);
        QVERIFY2(bar.blue() > 150 && bar.red() < 120, qPrintable(bar.name()));
    }
};

QTEST_GUILESS_MAIN(TestAppWindow)
#include "tst_app_window.moc"
