#include "AppProcess.h"
#include "DemoBookingService.h"

#include <QDirIterator>
#include <QImage>
#include <QtTest>
#include <algorithm>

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
        // Against a service of its own: whatever else listens on the default
        // port (or nothing) decides neither the texts nor the pictures shown.
        DemoBookingService service;
        QVERIFY(service.listen());
        AppProcess app;
        app.useService(service.origin());
        // Loading every screen takes seconds in a plain build, minutes under the
        // sanitizers on a busy 2-core machine.
        const int code = app.run({u"--self-test"_s}, 300000);
        QVERIFY2(code == 0, qPrintable(app.output()));
        QVERIFY2(app.output().contains(u"self-test passed"_s), qPrintable(app.output()));
    }

    void firstScreenIsDrawn_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("English") << u"en"_s;
        QTest::newRow("Arabic") << u"ar"_s;
    }

    // Against the local booking service: the start screen leads home, and
    // the home page's bar wears the primary colour the settings name.
    void firstScreenIsDrawn()
    {
        QFETCH(QString, language);
        DemoBookingService service;
        service.setRecordingRequests(true);
        QVERIFY(service.listen());
        AppProcess app;
        app.useService(service.origin());
        app.setPreference(u"language_code"_s, language);
        const QString shot = testOutputDir(u"screenshots"_s) + u"/first-screen-"_s + language + u".png"_s;
        QFile::remove(shot);
        const int code = app.run({u"--screenshot"_s, shot, u"--screenshot-delay"_s, u"1500"_s}, 300000);
        QVERIFY2(code == 0, qPrintable(app.output()));
        const QImage image(shot);
        QVERIFY(!image.isNull());
        QCOMPARE(image.width() / image.devicePixelRatio(), 400.0);
        QCOMPARE(image.height() / image.devicePixelRatio(), 800.0);
        const QColor bar = image.pixelColor(image.width() / 2, 4);
        QCOMPARE(bar.name(), u"#0e7c86"_s); // "bottomfootercolor" of the sample settings
        QVERIFY(service.lastRequest(u"website/seetings"_s).has_value());
        QCOMPARE(service.lastRequest(u"website/seetings"_s)->header("Language"), language.toUtf8());
    }

    // What only some pages need is loaded when such a page first needs it:
    // by the time the home page is wholly shown, none of it is in the process.
    void homePageLoadsOnlyWhatItNeeds()
    {
        DemoBookingService service;
        QVERIFY(service.listen());
        AppProcess app;
        app.useService(service.origin());
        const int code = app.run({u"--startup-report"_s}, 300000);
        QVERIFY2(code == 0, qPrintable(app.output()));
        QStringList libraries;
        for (const QString &line : app.output().split(u'\n')) {
            if (line.startsWith(u"STARTUP libraries "_s))
                libraries = line.mid(18).trimmed().split(u' ', Qt::SkipEmptyParts);
        }
        QVERIFY2(std::any_of(libraries.cbegin(), libraries.cend(),
                             [](const QString &name) { return name.startsWith(u"libQt6Quick.so"_s); }),
                 qPrintable(u"no library list in the report:\n"_s + app.output()));
        const QStringList later{
            u"libQt6PrintSupport.so"_s,   // printing a ticket
            u"libbus_printing.so"_s,      // printing a ticket
            u"libQt6WebEngineCore.so"_s,  // the PayPal page
            u"libQt6WebEngineQuick.so"_s, // the PayPal page
            u"libssl.so"_s,               // an HTTPS request (the local service speaks HTTP)
            u"libcrypto.so"_s,
        };
        for (const QString &name : libraries) {
            for (const QString &unwanted : later)
                QVERIFY2(!name.startsWith(unwanted), qPrintable(name + u" is loaded at the home page"_s));
        }
    }

    // The report's home page is the one the passenger sees: its milestones
    // in order, each stamped when its frame was drawn, the last once the
    // start's settings, texts, countries, locations and offers have each
    // been asked for once and answered; the home page asks for nothing
    // after it.
    void homeSettledIsTheHomePageAsSeen_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("English") << u"en"_s;
        QTest::newRow("Arabic") << u"ar"_s;
    }
    void homeSettledIsTheHomePageAsSeen()
    {
        QFETCH(QString, language);
        DemoBookingService service;
        service.setRecordingRequests(true);
        QVERIFY(service.listen());
        AppProcess app;
        app.useService(service.origin());
        app.setPreference(u"language_code"_s, language);
        QCOMPARE(app.run({u"--startup-report"_s}, 300000), 0);
        QHash<QString, QString> lines;
        for (const QString &line : app.output().split(u'\n')) {
            if (line.startsWith(u"STARTUP "_s))
                lines.insert(line.section(u' ', 1, 1), line.section(u' ', 2).trimmed());
        }
        const auto stamp = [&](const QString &milestone) {
            bool ok = false;
            const double ms = lines.value(milestone).toDouble(&ok);
            return ok ? ms : -1.0;
        };
        QVERIFY2(stamp(u"first-frame"_s) > 0, qPrintable(app.output()));
        QVERIFY2(stamp(u"first-frame"_s) <= stamp(u"home-shown"_s), qPrintable(app.output()));
        QVERIFY2(stamp(u"home-shown"_s) <= stamp(u"home-settled"_s), qPrintable(app.output()));
        QStringList asked;
        for (const RecordedRequest &request : service.requests())
            asked << request.method + u' ' + request.path;
        QVERIFY2(lines.value(u"requests-after-home-settled"_s) == u"0"_s,
                 qPrintable(u"asked for: "_s + asked.join(u", "_s)));
        for (const QString &path : {u"website/seetings"_s, u"localize/strings?app=true"_s, u"countries"_s,
                                    u"locations"_s, u"offers"_s})
            QVERIFY2(service.requestsTo(path, u"GET"_s).size() == 1, qPrintable(path));
    }

    // Every screen comes compiled in the library: a start compiles none of
    // them from its text, so it neither reads nor writes the QML cache. A
    // screen left out of the compiled set (or whose compiled copy this Qt
    // refuses) is compiled at every start, and its bindings run in the
    // script engine's interpreter instead of as compiled code.
    void startCompilesNoScreen()
    {
        DemoBookingService service;
        QVERIFY(service.listen());
        AppProcess app;
        app.useService(service.origin());
        app.environment().insert(u"QT_LOGGING_RULES"_s, u"qt.qml.diskcache.debug=true"_s);
        QCOMPARE(app.run({u"--startup-report"_s}, 300000), 0);
        QVERIFY2(app.output().contains(u"STARTUP home-settled"_s), qPrintable(app.output()));
        QStringList compiled;
        for (const QString &line : app.output().split(u'\n')) {
            if (line.contains(u"qt.qml.diskcache"_s))
                compiled << line.trimmed();
        }
        QDirIterator cached(app.home() + u"/.cache"_s, {u"*.qmlc"_s}, QDir::Files, QDirIterator::Subdirectories);
        while (cached.hasNext())
            compiled << cached.next();
        QVERIFY2(compiled.isEmpty(), qPrintable(compiled.join(u'\n')));
    }
};

QTEST_GUILESS_MAIN(TestAppWindow)
#include "tst_app_window.moc"
