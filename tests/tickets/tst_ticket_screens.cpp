// The ticket screens in the real window against the local booking service,
// in English and Arabic: the success page opens the ticket of the booking
// just paid, its PDF is printed to a file, the booking history shows the
// passenger's tickets in their tabs, the details page opens and the ticket
// is cancelled with its refund preview, and it moves to the Cancelled tab.
// Screenshots of each step go to the test output folder.

#include "AppScreenHarness.h"
#include "ServiceTestEnvironment.h"

#include "BookingStore.h"
#include "RequestRoadEndpoints.h"
#include "common/CtmStrings.h"
#include "controllers/booking/BookingController.h"
#include "controllers/tickets/BookingDetailsPageState.h"
#include "controllers/tickets/TicketInvoiceState.h"
#include "local_store/DBHelper.h"
#include "platform/ControllerRegistry.h"
#include "platform/Navigator.h"
#include "platform/MessageHost.h"
#include "platform/ShareSheet.h"

#include <QApplication>
#include <QBuffer>
#include <QDialog>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfDocumentRenderOptions>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTimer>
#include "controllers/tickets/TicketFile.h"

#include <QtTest>

using namespace Qt::StringLiterals;
using Json = nlohmann::ordered_json;

namespace {
// Waits, inside the nested event loop of a modal system dialog, for that
// dialog to show and take the focus, then presses Escape in it as the
// passenger would. Should Escape not close it, it is closed after a while
// so that the test fails instead of hanging.
class EscapeInModalDialog : public QObject
{
public:
    bool sawDialog = false;
    bool pressedEscape = false;
    bool stayedOpen = false;

    EscapeInModalDialog()
    {
        m_timer.setInterval(50);
        connect(&m_timer, &QTimer::timeout, this, &EscapeInModalDialog::tick);
        m_timer.start();
    }

private:
    void tick()
    {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal)
            return;
        sawDialog = true;
        if (!pressedEscape && !modal->isActiveWindow() && ++m_waited < 100) {
            modal->activateWindow();
            return;
        }
        if (!pressedEscape) {
            pressedEscape = true;
            QTest::keyClick(modal, Qt::Key_Escape);
            return;
        }
        stayedOpen = true;
        if (auto *dialog = qobject_cast<QDialog *>(modal))
            dialog->reject();
    }

    QTimer m_timer;
    int m_waited = 0;
};
} // namespace

class TestTicketScreens : public QObject
{
    Q_OBJECT

    AppScreenHarness app;

    QQuickItem *item(const QString &name) const { return app.item(name); }

    static QString shot(const QString &step, const QString &language)
    {
        return u"tickets-"_s + step + u"-"_s + language;
    }

    // Taps a history tab until it is the current one: a tap that lands while
    // the page is still rebuilding its lists is taken as a press only.
    bool selectTab(int index)
    {
        QPointer<QQuickItem> tabs;
        if (!QTest::qWaitFor([&] { return (tabs = item(u"historyTabs"_s)) != nullptr; }, 10000))
            return false;
        for (int attempt = 0; attempt < 3 && tabs && tabs->property("currentIndex").toInt() != index; ++attempt) {
            if (!app.click(u"historyTab"_s + QString::number(index)))
                return false;
            (void)QTest::qWaitFor([&] { return !tabs || tabs->property("currentIndex").toInt() == index; }, 2000);
        }
        return tabs && tabs->property("currentIndex").toInt() == index;
    }

    bool loadingDialogShown() const
    {
        const QObject *dialog = app.window->findChild<QObject *>(u"loadingDialog"_s);
        return dialog && dialog->property("visible").toBool();
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(app.start(), "needs a display: run the tests under xvfb-run (see the README)");
    }

    void cleanupTestCase() { app.stop(); }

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
        // Showing the ticket once posted an event to no object.
        QTest::failOnWarning(QRegularExpression(u"Unexpected null receiver"_s));
        ServiceTestEnvironment env;
        QVERIFY(app.useLanguage(language));
        DBHelper::setStore(QString::fromLatin1(RequestRoadEndpoints::demoToken));
        auto booking = ControllerRegistry::instance().putIfAbsent<BookingController>(
            [] { return std::make_shared<BookingController>(); });

        // Through the route: nothing opens by itself, and no View Ticket yet.
        Navigator::instance().replaceAllNamed(u"/success_ful"_s);
        QTRY_VERIFY(item(u"successFulPage"_s));
        QVERIFY(app.settled());
        QVERIFY(!item(u"viewTicketButton"_s));
        QVERIFY(!item(u"ticketInvoicePage"_s));
        // The page goes nowhere by itself, so its text promises no redirect.
        QCOMPARE(app.text(u"successSubtitle"_s),
                 language == u"ar"_s ? u"تذكرتك محفوظة في سجل الحجوزات.\nاختر أدناه إلى أين تنتقل."_s
                                     : u"Your ticket is kept in your booking history.\nChoose below where to go next."_s);

        // A booking becomes known while the page shows: the button appears.
        const auto paid = env.service().bookings().forPassenger(u"58"_s).first();
        booking->setLastBooking(BookingHistoryModel::fromJson(paid));
        QTRY_VERIFY(item(u"viewTicketButton"_s));
        QVERIFY(app.shoot(shot(u"success"_s, language)));

        QVERIFY(app.click(u"viewTicketButton"_s));
        QTRY_VERIFY_WITH_TIMEOUT(item(u"ticketPages"_s), 15000);
        QVERIFY(app.shoot(shot(u"ticket"_s, language)));
        // The ticket's page is drawn, not only laid out: ink on white.
        auto *pages = item(u"ticketPagesView"_s);
        QVERIFY(pages);
        QCOMPARE(pages->property("pageCount").toInt(), 1);
        QVERIFY(pages->width() > 0 && pages->height() > 0);
        QTRY_VERIFY(app.settled());
        const QImage shown = app.window->grabWindow();
        const QRectF area = pages->mapRectToScene(QRectF(0, 0, pages->width(), pages->height()))
                                .intersected(QRectF(QPointF(0, 0), app.window->size()));
        const qreal ratio = shown.devicePixelRatio();
        // The whole page at the view's size: what the ticket's own file
        // gives when drawn there, not a corner of it.
        QPdfDocument file;
        file.load(pages->property("source").toUrl().toLocalFile());
        QCOMPARE(file.status(), QPdfDocument::Status::Ready);
        const QSize pixels = (QSizeF(pages->width(), pages->height()) * ratio).toSize();
        QPdfDocumentRenderOptions options;
        options.setScaledSize(pixels);
        // A page renders on a transparent ground; the screen shows it on white.
        QImage expected(pixels, QImage::Format_RGB32);
        expected.fill(Qt::white);
        QPainter(&expected).drawImage(0, 0, file.render(0, pixels, options));
        int dark = 0;
        int differing = 0;
        int sampled = 0;
        for (int y = int(area.top() * ratio); y < int(area.bottom() * ratio); y += 4) {
            for (int x = int(area.left() * ratio); x < int(area.right() * ratio); x += 4) {
                const int gray = qGray(shown.pixel(x, y));
                const QPoint inPage = QPoint(x, y) - (area.topLeft() * ratio).toPoint();
                if (!expected.rect().contains(inPage))
                    continue;
                ++sampled;
                dark += gray < 128 ? 1 : 0;
                differing += std::abs(gray - qGray(expected.pixel(inPage))) > 96 ? 1 : 0;
            }
        }
        QVERIFY2(dark > 0 && sampled > 0 && differing * 50 < sampled,
                 qPrintable(u"dark %1, differing %2 of %3"_s.arg(dark).arg(differing).arg(sampled)));

        // Printed to a file: the same pages.
        auto *page = item(u"ticketInvoicePage"_s);
        QVERIFY(page);
        auto *state = qobject_cast<TicketInvoiceState *>(page->property("pageState").value<QObject *>());
        QVERIFY(state);
        const QString printed = testOutputDir(u"tickets"_s) + u"/printed-"_s + language + u".pdf"_s;
        QFile::remove(printed);
        QVERIFY(state->printToFile(printed));
        QPdfDocument document;
        document.load(printed);
        QCOMPARE(document.status(), QPdfDocument::Status::Ready);
        QCOMPARE(document.pageCount(), 1);

        // Shared under the ticket's own file name; a save that fails says so.
        auto sharer = std::make_unique<RecordingShareSheet>();
        auto *shares = sharer.get();
        ShareSheet::install(std::move(sharer));
        const QString id = state->bookingId();
        QVERIFY(!id.isEmpty());
        MessageHost::instance().clearHistory();
        QVERIFY(app.click(u"shareTicketPdfButton"_s));
        QTRY_COMPARE(shares->shared.size(), 1);
        QCOMPARE(shares->shared.first().fileName, u"ticket_"_s + id + u".pdf"_s);
        QVERIFY(MessageHost::instance().snackBarHistory().isEmpty());
        shares->succeed = false;
        QVERIFY(app.click(u"shareTicketPdfButton"_s));
        QTRY_COMPARE(shares->shared.size(), 2);
        QTRY_VERIFY(!MessageHost::instance().snackBarHistory().isEmpty());
        QCOMPARE(MessageHost::instance().snackBarHistory().constLast().message,
                 language == u"ar"_s ? u"تعذرت مشاركة ملف PDF"_s : u"Error sharing PDF"_s);
        MessageHost::instance().closeSnackBar();

        // Back returns to the success page; a second tap opens it again.
        Navigator::instance().back();
        QTRY_VERIFY(item(u"successFulPage"_s) && !item(u"ticketInvoicePage"_s));
        QVERIFY(app.click(u"viewTicketButton"_s));
        QTRY_VERIFY_WITH_TIMEOUT(item(u"ticketInvoicePage"_s), 10000);
        Navigator::instance().back();
        QTRY_VERIFY(item(u"successFulPage"_s) && !item(u"ticketInvoicePage"_s));
    }

    // Escape in the system's save or print dialog closes that dialog only:
    // the page whose button opened it stays, and so does the app.
    void escapeInASystemDialogKeepsThePage_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("button");
        QTest::newRow("ticket screen, share") << u"ticketInvoicePage"_s << u"shareTicketPdfButton"_s;
        QTest::newRow("ticket screen, print") << u"ticketInvoicePage"_s << u"printTicketButton"_s;
        QTest::newRow("details page, share") << u"bookingHistoryDetailsPage"_s << u"shareTicketButton"_s;
    }
    void escapeInASystemDialogKeepsThePage()
    {
        QFETCH(QString, page);
        QFETCH(QString, button);
        ServiceTestEnvironment env;
        QVERIFY(app.useLanguage(u"en"_s));
        DBHelper::setStore(QString::fromLatin1(RequestRoadEndpoints::demoToken));
        ShareSheet::install(std::make_unique<DesktopShareSheet>());
        const auto restore = qScopeGuard([] { ShareSheet::install(std::make_unique<RecordingShareSheet>()); });

        Navigator::instance().replaceAll({QUrl(u"qrc:/qml/pages/booking_process/BookingHistoryPage.qml"_s), {}});
        QTRY_VERIFY_WITH_TIMEOUT(item(u"ticketCard_BK-1001"_s), 15000);
        QVERIFY(app.click(u"ticketCardOpen_BK-1001"_s));
        QTRY_VERIFY_WITH_TIMEOUT(item(u"bookingHistoryDetailsPage"_s), 10000);
        auto *details = qobject_cast<BookingDetailsPageState *>(
            item(u"bookingHistoryDetailsPage"_s)->property("pageState").value<QObject *>());
        QVERIFY(details);
        QTRY_VERIFY_WITH_TIMEOUT(!details->loading() && details->pdfReady(), 15000);
        if (page == u"ticketInvoicePage") {
            QVERIFY(app.click(u"viewPdfButton"_s));
            QTRY_VERIFY_WITH_TIMEOUT(item(u"ticketPages"_s), 15000);
        }
        QTRY_VERIFY(item(button) && item(button)->isEnabled());
        QPointer<QQuickItem> shown = item(page);
        const int depth = Navigator::instance().depth();
        MessageHost::instance().clearHistory();

        EscapeInModalDialog escape;
        QSignalSpy shareEnded(details, &BookingDetailsPageState::shareFinished);
        QVERIFY(app.click(button)); // returns once the dialog has closed
        QTRY_VERIFY_WITH_TIMEOUT(escape.sawDialog && !QApplication::activeModalWidget(), 15000);
        QVERIFY(escape.pressedEscape);
        QVERIFY2(!escape.stayedOpen, "Escape did not close the dialog");
        QVERIFY(app.settled());
        QVERIFY(shown);
        QCOMPARE(item(page), shown.data());
        QCOMPARE(Navigator::instance().depth(), depth);
        // Cancelling is the passenger's choice: no error is shown for it.
        for (const auto &bar : MessageHost::instance().snackBarHistory())
            QVERIFY2(!bar.message.contains(u"Error"_s), qPrintable(bar.message));
        if (page == u"bookingHistoryDetailsPage") {
            QTRY_COMPARE(shareEnded.count(), 1);
            QCOMPARE(shareEnded.first().first().toBool(), false);
            QTRY_VERIFY(!loadingDialogShown());
        }
        // The page still answers: its back button leaves it.
        QVERIFY(app.click(u"backButton"_s));
        QTRY_VERIFY(!item(page));
    }

    // Pages on their way out read nothing that went before them: leaving
    // the details page and the ticket screen, by a replacement or by
    // emptying the stack, prints no binding error.
    void pagesLeaveWithoutReadingWhatWentFirst_data()
    {
        QTest::addColumn<bool>("emptied");
        QTest::newRow("replaced") << false;
        QTest::newRow("stack emptied") << true;
    }
    void pagesLeaveWithoutReadingWhatWentFirst()
    {
        QFETCH(bool, emptied);
        QTest::failOnWarning(QRegularExpression(u"TypeError|Cannot read property"_s));
        ServiceTestEnvironment env;
        QVERIFY(app.useLanguage(u"en"_s));
        DBHelper::setStore(QString::fromLatin1(RequestRoadEndpoints::demoToken));
        Navigator::instance().replaceAll({QUrl(u"qrc:/qml/pages/booking_process/BookingHistoryPage.qml"_s), {}});
        QTRY_VERIFY_WITH_TIMEOUT(item(u"ticketCard_BK-1001"_s), 15000);
        QVERIFY(app.click(u"ticketCardOpen_BK-1001"_s));
        QTRY_VERIFY_WITH_TIMEOUT(item(u"bookingHistoryDetailsPage"_s), 10000);
        QPointer<QObject> details = item(u"bookingHistoryDetailsPage"_s)->property("pageState").value<QObject *>();
        QVERIFY(details);
        QTRY_VERIFY_WITH_TIMEOUT(!qobject_cast<BookingDetailsPageState *>(details)->loading(), 15000);
        QVERIFY(app.click(u"viewPdfButton"_s));
        QTRY_VERIFY_WITH_TIMEOUT(item(u"ticketPages"_s), 15000);
        QPointer<QObject> ticket = item(u"ticketInvoicePage"_s)->property("pageState").value<QObject *>();
        QVERIFY(ticket);
        QVERIFY(app.settled());

        if (emptied)
            Navigator::instance().clear();
        else
            Navigator::instance().replaceAll({QUrl(u"qrc:/qml/pages/booking_process/BookingHistoryPage.qml"_s), {}});
        // Both states go, after their pages.
        QTRY_VERIFY_WITH_TIMEOUT(details.isNull() && ticket.isNull(), 15000);
        QVERIFY(!item(u"ticketInvoicePage"_s) && !item(u"bookingHistoryDetailsPage"_s));
    }

    // The loading dialog (a ticket's PDF being shared, say) stops its
    // spinner before it closes: a spinner still turning as its popup left
    // the window went on asking for frames, and the window was drawn over
    // and over for as long as the app ran.
    void windowGoesStillAfterTheLoadingDialog()
    {
        QVERIFY(app.settled());
        QObject *dialog = app.window->findChild<QObject *>(u"loadingDialog"_s);
        QVERIFY(dialog);
        MessageHost::instance().showLoading(u"Loading"_s);
        QTRY_VERIFY(dialog->property("opened").toBool());
        MessageHost::instance().hideLoading();
        QTRY_VERIFY(!dialog->property("visible").toBool());
        QVERIFY(app.settled());

        int frames = 0;
        const auto counter = connect(app.window, &QQuickWindow::frameSwapped, this, [&frames] { ++frames; });
        const auto disconnectCounter = qScopeGuard([&] { disconnect(counter); });
        // Stillness has no event to wait for: spans are watched instead,
        // and one of them must pass without a frame (a fade still running
        // elsewhere ends well inside them).
        bool still = false;
        for (int span = 0; span < 6 && !still; ++span) {
            frames = 0;
            QTest::qWait(500);
            still = frames == 0;
        }
        QVERIFY2(still, qPrintable(QString::number(frames) + u" frames in the last half second"_s));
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
        QVERIFY(app.useLanguage(language));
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
        QVERIFY(app.shoot(shot(u"history-upcoming"_s, language)));
        QVERIFY(selectTab(1));
        QTRY_VERIFY(item(u"ticketCard_BK-1004"_s));
        QVERIFY(!item(u"ticketCancel_BK-1004"_s));
        QVERIFY(app.shoot(shot(u"history-past"_s, language)));
        QVERIFY(selectTab(2));
        QTRY_VERIFY(item(u"ticketCard_BK-1006"_s));
        QVERIFY(app.shoot(shot(u"history-cancelled"_s, language)));
        QVERIFY(selectTab(0));

        // The details of BK-1001, its PDF shared, then cancelled.
        QVERIFY(app.click(u"ticketCardOpen_BK-1001"_s));
        QTRY_VERIFY_WITH_TIMEOUT(item(u"bookingHistoryDetailsPage"_s), 10000);
        auto *detailsPage = item(u"bookingHistoryDetailsPage"_s);
        auto *details = qobject_cast<BookingDetailsPageState *>(detailsPage->property("pageState").value<QObject *>());
        QVERIFY(details);
        QTRY_VERIFY_WITH_TIMEOUT(!details->loading() && details->pdfReady(), 15000);
        QVERIFY(env.service().lastRequest(u"tickets/bookingid/BK-1001"_s).has_value());
        QVERIFY(app.shoot(shot(u"details"_s, language)));
        // Its stands in the passenger's language, on the page and on the
        // ticket drawn from it (the text layer's presentation forms read as
        // their letters).
        {
            const bool inArabic = language == u"ar"_s;
            const QString pickStand = inArabic ? u"ميدان رمسيس"_s : u"Ramses Square"_s;
            const QString dropStand = inArabic ? u"سيدي جابر"_s : u"Sidi Gaber"_s;
            QCOMPARE(details->pickStand(), pickStand);
            QCOMPARE(details->dropStand(), dropStand);
            QVERIFY(details->preparedPdf().has_value());
            QBuffer bytes;
            bytes.setData(*details->preparedPdf());
            QVERIFY(bytes.open(QIODevice::ReadOnly));
            QPdfDocument ticket;
            ticket.load(&bytes);
            QCOMPARE(ticket.status(), QPdfDocument::Status::Ready);
            const QString words = ticket.getAllText(0).text().normalized(QString::NormalizationForm_KC);
            for (const QString &stand : {pickStand, dropStand})
                QVERIFY2(words.contains(stand), qPrintable(stand + u" missing from:\n"_s + words));
        }
        QVERIFY(app.click(u"shareTicketButton"_s));
        QTRY_COMPARE(shares->shared.size(), 1);
        // Written as a file of this screen's own, offered under the ticket's name.
        QCOMPARE(QFileInfo(shares->shared.first().filePath).absolutePath(), TicketFile::folder());
        QVERIFY(QFileInfo(shares->shared.first().filePath).fileName().startsWith(u"ticket_BK-1001."_s));
        QCOMPARE(shares->shared.first().fileName, u"ticket_BK-1001.pdf"_s);
        QCOMPARE(shares->shared.first().subject, u"Booking Ticket - BK-1001"_s);
        // The loading dialog of the share takes every tap until it has faded out.
        QTRY_VERIFY(!loadingDialogShown());

        QVERIFY(app.click(u"detailsCancelButton"_s));
        QTRY_VERIFY_WITH_TIMEOUT(item(u"confirmCancelButton"_s), 10000);
        QTRY_VERIFY(item(u"cancelFeeRow"_s));
        // Each amount is drawn whole, inside the sheet.
        {
            QVERIFY(app.settled());
            const QQuickItem *sheet = item(u"cancelSheetPreview"_s);
            QVERIFY(sheet);
            const QRectF inside = sheet->mapRectToScene(QRectF(0, 0, sheet->width(), sheet->height()));
            for (const QString &row : {u"amountPaidRow"_s, u"cancelFeeRow"_s, u"refundRow"_s}) {
                const QQuickItem *amount = item(row + u"Value"_s);
                QVERIFY2(amount, qPrintable(row));
                QVERIFY2(!amount->property("text").toString().isEmpty(), qPrintable(row));
                QVERIFY2(amount->width() + 0.5 >= amount->implicitWidth(),
                         qPrintable(row + u": "_s + QString::number(amount->width()) + u" of "_s
                                    + QString::number(amount->implicitWidth()) + u" row "_s
                                    + QString::number(amount->parentItem()->width()) + u" column "_s
                                    + QString::number(amount->parentItem()->parentItem()->width()) + u" sheet "_s
                                    + QString::number(sheet->width())));
                const QRectF box = amount->mapRectToScene(QRectF(0, 0, amount->width(), amount->height()));
                QVERIFY2(box.left() >= inside.left() - 0.5 && box.right() <= inside.right() + 0.5, qPrintable(row));
            }
        }
        // The amounts carry the currency in the language's digits, and the
        // policy reads as rows, one a time band, in the language.
        const bool arabic = language == u"ar"_s;
        const QString currency = arabic ? u"ج.م"_s : u"EGP"_s;
        for (const QString &row : {u"amountPaidRow"_s, u"cancelFeeRow"_s, u"refundRow"_s}) {
            const QString amount = item(row + u"Value"_s)->property("text").toString();
            QVERIFY2(amount.contains(currency), qPrintable(row + u": "_s + amount));
            QVERIFY2(arabic != amount.contains(QRegularExpression(u"[0-9]"_s)), qPrintable(row + u": "_s + amount));
        }
        const QString percent = QLocale(u"ar"_s).percent();
        const QList<QPair<QString, QString>> policy
            = arabic ? QList<QPair<QString, QString>>{{u"أكثر من ٤٨ ساعة قبل المغادرة"_s, u"رسوم ١٠ "_s + percent},
                                                      {u"من ٢٤ إلى ٤٨ ساعة قبل المغادرة"_s, u"رسوم ٢٥ "_s + percent},
                                                      {u"من ٣ إلى ٢٤ ساعة قبل المغادرة"_s, u"رسوم ٥٠ "_s + percent},
                                                      {u"خلال ٣ ساعات قبل المغادرة"_s, u"غير قابل للإلغاء"_s}}
                     : QList<QPair<QString, QString>>{{u"More than 48 hours before departure"_s, u"10 % fee"_s},
                                                      {u"24 to 48 hours before departure"_s, u"25 % fee"_s},
                                                      {u"3 to 24 hours before departure"_s, u"50 % fee"_s},
                                                      {u"Within 3 hours of departure"_s, u"Not cancellable"_s}};
        for (int i = 0; i < policy.size(); ++i) {
            const QString name = u"cancelPolicyRow"_s + QString::number(i);
            QQuickItem *row = item(name);
            QVERIFY2(row, qPrintable(name));
            QCOMPARE(row->property("label").toString(), policy[i].first);
            QCOMPARE(row->property("value").toString(), policy[i].second);
        }
        QVERIFY(!item(u"cancelPolicyRow4"_s));
        QVERIFY(app.shoot(shot(u"cancel-preview"_s, language)));
        QVERIFY(app.click(u"confirmCancelButton"_s));
        QTRY_VERIFY_WITH_TIMEOUT(item(u"cancelSuccessDone"_s), 10000);
        const QString refunded = item(u"resultRefundRowValue"_s)->property("text").toString();
        QVERIFY2(refunded.contains(currency), qPrintable(refunded));
        // The refund's state in the language, not the service's word.
        if (item(u"resultRefundStatusRow"_s) && item(u"resultRefundStatusRow"_s)->isVisible()) {
            const QString state = item(u"resultRefundStatusRowValue"_s)->property("text").toString();
            QVERIFY2(state != u"refunded"_s && state != u"processing"_s, qPrintable(state));
        }
        QVERIFY(app.shoot(shot(u"cancel-done"_s, language)));
        QVERIFY(app.click(u"cancelSuccessDone"_s));
        QTRY_VERIFY(!item(u"ticketCancellationSheet"_s));
        // The details and the history are read again: cancelled now, with
        // the amount that came back rather than the one paid.
        QTRY_VERIFY_WITH_TIMEOUT(!item(u"detailsCancelButton"_s), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(item(u"detailsRefund"_s) && item(u"detailsRefund"_s)->isVisible(), 10000);
        QCOMPARE(item(u"detailsRefund"_s)->property("text").toString(),
                 CtmStrings::ticketsCancelRefund() + u": "_s + refunded);
        QVERIFY(app.shoot(shot(u"details-refunded"_s, language)));
        // The back step closes a snack bar still showing before it leaves the page.
        if (item(u"snackBar"_s)) {
            Navigator::instance().back();
            QTRY_VERIFY(!item(u"snackBar"_s));
        }
        Navigator::instance().back();
        QTRY_VERIFY(item(u"bookingHistoryPage"_s));
        QTRY_VERIFY_WITH_TIMEOUT(!item(u"ticketCard_BK-1001"_s), 10000);
        QVERIFY(selectTab(2));
        QTRY_VERIFY(item(u"ticketCard_BK-1001"_s));
        QVERIFY(app.shoot(shot(u"history-after-cancel"_s, language)));
    }
};

QTEST_MAIN(TestTicketScreens)
#include "tst_ticket_screens.moc"
