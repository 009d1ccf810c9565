// The ticket screens in the real window against the local booking service,
// in English and Arabic: the success page opens the ticket of the booking
// just paid, its PDF is printed to a file, the booking history shows the
// passenger's tickets in their tabs, the details page opens and the ticket
// is cancelled with its refund preview, and it moves to the Cancelled tab.
// Screenshots of each step go to the test output folder.

#include "AppProcess.h"
#include "QuickItems.h"
#include "ServiceTestEnvironment.h"

#include "AppMainPage.h"
#include "AppQmlTypes.h"
#include "BookingStore.h"
#include "RequestRoadEndpoints.h"
#include "RouteGenerator.h"
#include "common/AppGlobals.h"
#include "common/AppLocale.h"
#include "controllers/booking/BookingController.h"
#include "controllers/tickets/BookingDetailsPageState.h"
#include "controllers/tickets/TicketInvoiceState.h"
#include "local_store/DBHelper.h"
#include "platform/ControllerRegistry.h"
#include "platform/FrameScheduler.h"
#include "platform/Navigator.h"
#include "platform/Platform.h"
#include "platform/PreferencesStore.h"
#include "platform/ShareSheet.h"

#include <QElapsedTimer>
#include <QPdfDocument>
#include <QPrinter>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QtTest>

using namespace Qt::StringLiterals;
using Json = nlohmann::ordered_json;

class TestTicketScreens : public QObject
{
    Q_OBJECT

    std::unique_ptr<AppMainPage> root;
    std::unique_ptr<QQmlApplicationEngine> engine;
    QQuickWindow *window = nullptr;

    QQuickItem *item(const QString &name) const { return findShownItem(window->contentItem(), name); }

    bool settled()
    {
        QQuickItem *stack = findShownItem(window->contentItem(), u"navigatorHost"_s);
        QElapsedTimer waited;
        waited.start();
        while (stack && stack->property("busy").toBool() && waited.elapsed() < 5000)
            QTest::qWait(20);
        if (stack && stack->property("busy").toBool())
            return false;
        QSignalSpy frame(window, &QQuickWindow::frameSwapped);
        window->update();
        return frame.wait(5000);
    }

    void click(const QString &name)
    {
        QQuickItem *target = nullptr;
        QTRY_VERIFY2_WITH_TIMEOUT((target = item(name)) != nullptr, qPrintable(u"no visible "_s + name), 10000);
        QVERIFY(settled());
        target = item(name);
        QVERIFY(target);
        const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(window, Qt::LeftButton, {}, centre.toPoint());
    }

    void shoot(const QString &step, const QString &language)
    {
        QVERIFY(settled());
        const QString path = testOutputDir(u"screenshots"_s) + u"/tickets-"_s + step + u"-"_s + language + u".png"_s;
        QVERIFY2(window->grabWindow().save(path), qPrintable(path));
    }

    // Taps a history tab until it is the current one: a tap that lands while
    // the page is still rebuilding its lists is taken as a press only.
    void selectTab(int index)
    {
        QQuickItem *tabs = nullptr;
        QTRY_VERIFY((tabs = item(u"historyTabs"_s)) != nullptr);
        for (int attempt = 0; attempt < 3 && tabs->property("currentIndex").toInt() != index; ++attempt) {
            click(u"historyTab"_s + QString::number(index));
            (void)QTest::qWaitFor([&] { return tabs->property("currentIndex").toInt() == index; }, 2000);
        }
        QCOMPARE(tabs->property("currentIndex").toInt(), index);
    }

    bool loadingDialogShown() const
    {
        const QObject *dialog = window->findChild<QObject *>(u"loadingDialog"_s);
        return dialog && dialog->property("visible").toBool();
    }

    void useLanguage(const QString &language)
    {
        Platform::preferences().setString(u"language_code"_s, language);
        AppGlobals::setCurrentLanguageCode(language);
        AppLocale::apply(language);
    }

private slots:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariable("QT_QPA_PLATFORM") != u"offscreen"_s)
            QFAIL("needs a display: run the tests under xvfb-run (see the README)");
        AppQmlTypes::registerAll();
        root = std::make_unique<AppMainPage>();
        engine = std::make_unique<QQmlApplicationEngine>();
        engine->rootContext()->setContextProperty(u"AppRoot"_s, root.get());
        Navigator::instance().setRouteResolver(&RouteGenerator::generatorRoute);
        Navigator::instance().setViewAttached(true);
        engine->load(QUrl(u"qrc:/qml/Main.qml"_s));
        QVERIFY(!engine->rootObjects().isEmpty());
        window = qobject_cast<QQuickWindow *>(engine->rootObjects().first());
        QVERIFY(window);
        FrameScheduler::setWindow(window);
        QVERIFY(QTest::qWaitForWindowExposed(window));
    }

    void cleanupTestCase()
    {
        Navigator::instance().clear();
        ControllerRegistry::instance().clear();
        engine.reset();
        Navigator::instance().setViewAttached(false);
    }

    void cleanup()
    {
        Navigator::instance().clear();
        ControllerRegistry::instance().clear();
    }

    void successPageOpensTheTicket_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("English") << u"en"_s;
        QTest::newRow("Arabic") << u"ar"_s;
    }
    void successPageOpensTheTicket()
    {
        QFETCH(QString, language);
        ServiceTestEnvironment env;
        useLanguage(language);
        DBHelper::setStore(QString::fromLatin1(RequestRoadEndpoints::demoToken));
        auto booking = ControllerRegistry::instance().putIfAbsent<BookingController>(
            [] { return std::make_shared<BookingController>(); });

        // Through the route: nothing opens by itself, and no View Ticket yet.
        Navigator::instance().replaceAllNamed(u"/success_ful"_s);
        QTRY_VERIFY(item(u"successFulPage"_s));
        QVERIFY(settled());
        QVERIFY(!item(u"viewTicketButton"_s));
        QVERIFY(!item(u"ticketInvoicePage"_s));

        // A booking becomes known while the page shows: the button appears.
        const auto paid = env.service().bookings().forPassenger(u"58"_s).first();
        booking->setLastBooking(BookingHistoryModel::fromJson(paid));
        QTRY_VERIFY(item(u"viewTicketButton"_s));
        shoot(u"success"_s, language);

        click(u"viewTicketButton"_s);
        QTRY_VERIFY_WITH_TIMEOUT(item(u"ticketPages"_s), 15000);
        shoot(u"ticket"_s, language);

        // Printed to a file: the same pages.
        auto *page = item(u"ticketInvoicePage"_s);
        QVERIFY(page);
        auto *state = qobject_cast<TicketInvoiceState *>(page->property("pageState").value<QObject *>());
        QVERIFY(state);
        const QString printed = testOutputDir(u"tickets"_s) + u"/printed-"_s + language + u".pdf"_s;
        QPrinter printer(QPrinter::ScreenResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(printed);
        QVERIFY(state->printTo(printer));
        QPdfDocument document;
        document.load(printed);
        QCOMPARE(document.status(), QPdfDocument::Status::Ready);
        QCOMPARE(document.pageCount(), 1);

        // Back returns to the success page; a second tap opens it again.
        Navigator::instance().back();
        QTRY_VERIFY(item(u"successFulPage"_s) && !item(u"ticketInvoicePage"_s));
        click(u"viewTicketButton"_s);
        QTRY_VERIFY_WITH_TIMEOUT(item(u"ticketInvoicePage"_s), 10000);
        Navigator::instance().back();
        QTRY_VERIFY(item(u"successFulPage"_s) && !item(u"ticketInvoicePage"_s));
    }

    void historyDetailsAndCancellation_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("English") << u"en"_s;
        QTest::newRow("Arabic") << u"ar"_s;
    }
    void historyDetailsAndCancellation()
    {
        QFETCH(QString, language);
        ServiceTestEnvironment env;
        useLanguage(language);
        DBHelper::setStore(QString::fromLatin1(RequestRoadEndpoints::demoToken));
        auto sharer = std::make_unique<RecordingShareSheet>();
        auto *shares = sharer.get();
        ShareSheet::install(std::move(sharer));

        Navigator::instance().replaceAll({QUrl(u"qrc:/qml/pages/booking_process/BookingHistoryPage.qml"_s), {}});
        QTRY_VERIFY_WITH_TIMEOUT(item(u"ticketCard_BK-1001"_s), 15000);
        // Upcoming: earliest first, with their cancel buttons; the counter
        // sale cannot be cancelled here but still shows its button.
        QVERIFY(item(u"ticketCancel_BK-1001"_s));
        QVERIFY(!item(u"ticketCard_BK-1004"_s)); // past
        shoot(u"history-upcoming"_s, language);
        selectTab(1);
        QTRY_VERIFY(item(u"ticketCard_BK-1004"_s));
        QVERIFY(!item(u"ticketCancel_BK-1004"_s));
        shoot(u"history-past"_s, language);
        selectTab(2);
        QTRY_VERIFY(item(u"ticketCard_BK-1006"_s));
        shoot(u"history-cancelled"_s, language);
        selectTab(0);

        // The details of BK-1001, its PDF shared, then cancelled.
        click(u"ticketCardOpen_BK-1001"_s);
        QTRY_VERIFY_WITH_TIMEOUT(item(u"bookingHistoryDetailsPage"_s), 10000);
        auto *detailsPage = item(u"bookingHistoryDetailsPage"_s);
        auto *details = qobject_cast<BookingDetailsPageState *>(detailsPage->property("pageState").value<QObject *>());
        QVERIFY(details);
        QTRY_VERIFY_WITH_TIMEOUT(!details->loading() && details->pdfReady(), 15000);
        QVERIFY(env.service().lastRequest(u"tickets/bookingid/BK-1001"_s).has_value());
        shoot(u"details"_s, language);
        click(u"shareTicketButton"_s);
        QTRY_COMPARE(shares->shared.size(), 1);
        QCOMPARE(QFileInfo(shares->shared.first().filePath).fileName(), u"ticket_BK-1001.pdf"_s);
        QCOMPARE(shares->shared.first().subject, u"Booking Ticket - BK-1001"_s);
        // The loading dialog of the share takes every tap until it has faded out.
        QTRY_VERIFY(!loadingDialogShown());

        click(u"detailsCancelButton"_s);
        QTRY_VERIFY_WITH_TIMEOUT(item(u"confirmCancelButton"_s), 10000);
        QTRY_VERIFY(item(u"cancelFeeRow"_s));
        shoot(u"cancel-preview"_s, language);
        click(u"confirmCancelButton"_s);
        QTRY_VERIFY_WITH_TIMEOUT(item(u"cancelSuccessDone"_s), 10000);
        shoot(u"cancel-done"_s, language);
        click(u"cancelSuccessDone"_s);
        QTRY_VERIFY(!item(u"ticketCancellationSheet"_s));
        // The details and the history are read again: cancelled now.
        QTRY_VERIFY_WITH_TIMEOUT(!item(u"detailsCancelButton"_s), 10000);
        // The back step closes a snack bar still showing before it leaves the page.
        if (item(u"snackBar"_s)) {
            Navigator::instance().back();
            QTRY_VERIFY(!item(u"snackBar"_s));
        }
        Navigator::instance().back();
        QTRY_VERIFY(item(u"bookingHistoryPage"_s));
        QTRY_VERIFY_WITH_TIMEOUT(!item(u"ticketCard_BK-1001"_s), 10000);
        selectTab(2);
        QTRY_VERIFY(item(u"ticketCard_BK-1001"_s));
        shoot(u"history-after-cancel"_s, language);
    }
};

QTEST_MAIN(TestTicketScreens)
#include "tst_ticket_screens.moc"
