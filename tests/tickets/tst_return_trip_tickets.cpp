// The two tickets of a return trip in the real window, in English and
// Arabic: booked over real HTTP at the local booking service and paid
// through its card gateway's pages, each leg's details page and PDF ticket
// name the other leg with what it was paid, say that this leg's paid amount
// is its own, and the two add up to the charge. The way back opens from the
// outbound's page; cancelling it there refunds that leg alone, and the
// outbound's page and ticket then read it refunded.

#include "AppScreenHarness.h"
#include "ServiceTestEnvironment.h"

#include "BookingEndpoints.h"
#include "BookingStore.h"
#include "FakeCardGateway.h"
#include "PaymentEndpoints.h"
#include "RequestRoadEndpoints.h"
#include "common/AppGlobals.h"
#include "common/CtmStrings.h"
#include "common/MoneyText.h"
#include "controllers/tickets/BookingDetailsPageState.h"
#include "controllers/tickets/TicketInvoice.h"
#include "local_store/DBHelper.h"
#include "platform/ControllerRegistry.h"
#include "platform/Navigator.h"

#include <QBuffer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPdfDocument>
#include <QtTest>

using namespace Qt::StringLiterals;
using Json = nlohmann::ordered_json;

namespace {

const QByteArray passenger = QByteArray("Bearer ") + RequestRoadEndpoints::demoToken;
// HTTP Basic credentials: key and password are joined by a colon first and then encoded as one
// piece, hence the inner parentheses.
const QByteArray merchant =
    "Basic " + (QByteArray(FakeCardGateway::samplePublicKey) + ':' + FakeCardGateway::samplePassword).toBase64();

// Ids and states may arrive as JSON strings or integers; 502 and "502" both give "502". Anything
// else, null and fractions included, gives an empty string, which the callers' comparisons then
// reject.
QString text(const Json &value)
{
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    if (value.is_number_integer())
        return QString::number(value.get<qint64>());
    return {};
}

// The first day from the given one on which the trip runs. It moves at most 14 days ahead, so a
// trip that ran on no day would end the search at from + 14 instead of looping for good.
QDate runningDay(const QString &subtrip, QDate from)
{
    const Json trip = BookingEndpoints::sampleTrip(subtrip);
    for (int i = 0; i < 14 && !BookingEndpoints::runsOn(trip, from); ++i)
        from = from.addDays(1);
    return from;
}

// Builds the merchant reference from the booking session's id: the prefix, then its letters and
// digits, cut to 32 characters with the prefix counted. A session "a-1b" gives "QNa1b".
QString referenceOf(const QString &session)
{
    QString reference = u"QN"_s;
    for (const QChar c : session) {
        if (c.isLetterOrNumber())
            reference.append(c);
    }
    return reference.left(32);
}

// All pages' text, each page ended by a newline. No bytes give an empty string, so a contains()
// check on a ticket that is not ready fails, or is tried again, without a special case.
QString pdfText(const std::optional<QByteArray> &bytes)
{
    if (!bytes)
        return {};
    QBuffer buffer;
    // QBuffer ignores setData() once it is open, so the bytes go in first. The buffer is declared
    // before the document so that it outlives the document reading from it.
    buffer.setData(*bytes);
    buffer.open(QIODevice::ReadOnly);
    QPdfDocument document;
    document.load(&buffer);
    QString all;
    for (int i = 0; i < document.pageCount(); ++i)
        all += document.getAllText(i).text() + u'\n';
    return all;
}

// The state of the details page on top of the stack.
BookingDetailsPageState *detailsOnTop()
{
    // Null when the stack is empty or another kind of screen is on top, which lets the tests poll
    // this while a page is opening.
    const auto *top = Navigator::instance().top();
    return top ? qobject_cast<BookingDetailsPageState *>(top->screen.properties.value(u"pageState"_s).value<QObject *>())
               : nullptr;
}

// An amount as the PDF prints it. The language and currency are read at the time of the call, so
// the language must be set by then; the screens' amounts are compared with MoneyText::shown()
// instead.
QString money(double amount)
{
    return MoneyText::format(amount, AppGlobals::currentLanguageCode(), AppGlobals::settingsCurrencyCode());
}

} // namespace

class TestReturnTripTickets : public QObject
{
    Q_OBJECT

    AppScreenHarness app;
    QNetworkAccessManager network;

    // What bookReturnTrip() hands back. An empty outId means that some step of the booking failed.
    struct Booked
    {
        QString outId;
        QString backId;
        QString order;
        qint64 charge = 0;
    };

    // Posts JSON and returns the parsed answer, or null on a timeout or an HTTP status other than
    // 200. A path with a leading slash, such as the gateway's, is joined to the service's origin;
    // any other goes under the API base.
    Json send(DemoBookingService &service, const QString &path, const QByteArray &authorization, const Json &body)
    {
        const bool outside = path.startsWith(u'/');
        QNetworkRequest request(QUrl(outside ? service.origin() + path.mid(1) : service.apiBase() + path));
        request.setRawHeader("Content-Type", "application/json");
        request.setRawHeader("Authorization", authorization);
        std::unique_ptr<QNetworkReply> reply(network.post(request, QByteArray::fromStdString(body.dump())));
        // qWaitFor() keeps the event loop turning, which the network access manager needs to send
        // the request and finish the reply.
        if (!QTest::qWaitFor([&reply] { return reply->isFinished(); }, 15000)
            || reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200)
            return nullptr;
        return Json::parse(reply->readAll().toStdString(), nullptr, false);
    }

    // Seat 5 (Business, 215) on trip 502 and seat 9 (Economy, 180) back on
    // 509, 10 % off both: 355 charged, far enough ahead for the 10 % fee.
    Booked bookReturnTrip(DemoBookingService &service)
    {
        const QDate outDay = runningDay(u"502"_s, QDate::currentDate().addDays(4));
        // The search starts two days after the outbound's day, so the way back cannot fall before
        // it or on the same day.
        const QDate backDay = runningDay(u"509"_s, outDay.addDays(2));
        Booked booked;
        booked.charge = 355;
        // The booking takes three stages: open a payment session at the service, pay for it at the
        // gateway, then confirm it at the service. Each stage needs ids from the one before, and a
        // null answer at any step returns an empty Booked.
        const Json opened = send(service, u"tickets/round-trip-payment-process"_s, passenger,
                                 {{"trip_id", "2"}, {"subtrip_id", "502"}, {"seatnumbers", "5"},
                                  {"journeyDate", outDay.toString(Qt::ISODate).toStdString()}, {"pickstand", "101"},
                                  {"dropstand", "121"}, {"return_trip_id", "9"}, {"return_subtrip_id", "509"},
                                  {"return_seatnumbers", "9"},
                                  {"return_journeyDate", backDay.toString(Qt::ISODate).toStdString()},
                                  {"return_pickstand", "101"}, {"return_dropstand", "121"},
                                  {"grandtotal", booked.charge}});
        if (opened.is_null())
            return {};
        const QString session = text(opened["data"]["sessionId"]["id"]);
        // The reference derived from the service's session travels with the checkout and ties the
        // gateway's order to this booking.
        const Json checkout = send(service, u"/gateway/checkout/session"_s, merchant,
                                   {{"amount", booked.charge}, {"currency", "EGP"},
                                    {"merchantReferenceId", referenceOf(session).toStdString()}});
        if (checkout.is_null())
            return {};
        // Two sessions are in play: the card calls below take the gateway's, while the
        // confirmation takes the service's.
        const Json gatewaySession = checkout["session"]["id"];
        booked.order = text(checkout["order"]["orderId"]);
        // The expiry year is counted from the current date, so the card does not run out as the
        // test ages.
        const Json card = {{"sessionId", gatewaySession}, {"number", "4111111111111111"}, {"expiryMonth", "12"},
                           {"expiryYear", std::to_string(QDate::currentDate().year() + 2)}, {"cvc", "123"}};
        // The || keeps the order: the one-time code is sent only after the card payment got an
        // answer.
        if (send(service, u"/gateway/card/pay"_s, merchant, card).is_null()
            || send(service, u"/gateway/card/authenticate"_s, merchant,
                    {{"sessionId", gatewaySession}, {"otp", FakeCardGateway::passingCode}})
                   .is_null())
            return {};
        const Json confirmed = send(service, u"tickets/payment-sucess-static"_s, passenger,
                                    {{"session_id", session.toStdString()}, {"order_id", booked.order.toStdString()},
                                     {"status", "sucess"}, {"amount", std::to_string(booked.charge)}});
        if (confirmed.is_null())
            return {};
        // The ids exist only once the payment is confirmed, and one confirmation returns both
        // legs.
        booked.outId = text(confirmed["data"]["booking_id"]);
        booked.backId = text(confirmed["data"]["return_booking_id"]);
        return booked;
    }

    QString shown(const QString &name) const { return app.text(name); }

    // What the page says of its own leg and of the other one, on screen and
    // on its PDF ticket.
    void namesTheOtherLeg(BookingDetailsPageState &page, const QString &otherId, bool otherIsWayBack)
    {
        // The heading describes the other leg, not the page's own: the outbound's page shows the
        // return title, and the reverse.
        const QString title = otherIsWayBack ? CtmStrings::keyReturnJourney() : CtmStrings::keyOutboundJourney();
        // The macro evaluates its expression anew on each try, so the card is looked up again
        // until it exists and is visible.
        QTRY_VERIFY_WITH_TIMEOUT(app.item(u"otherLegCard"_s) && app.item(u"otherLegCard"_s)->isVisible(), 10000);
        QVERIFY(app.settled());
        QCOMPARE(shown(u"detailsPaidLabel"_s), CtmStrings::keyPaidThisJourney());
        QCOMPARE(shown(u"otherLegTitle"_s), title);
        QCOMPARE(shown(u"otherLegBookingId"_s), CtmStrings::keyBookingID() + u": "_s + otherId);
        QCOMPARE(shown(u"openOtherLegButton"_s), CtmStrings::keyOpenTicketNamed().arg(otherId));
        // An amount that cannot be read becomes -1 and fails the check below, where 0 might pass
        // for a free leg.
        const double own = MoneyText::parse(page.current().paidamount).value_or(-1);
        // otherLeg is dereferenced unchecked, so callers must first wait until the page has it. A
        // failed check in this helper leaves just the helper: the caller runs on, with the test
        // already marked as failed.
        const double other = MoneyText::parse(page.current().otherLeg->paidamount).value_or(-1);
        QVERIFY(own > 0 && other > 0);
        QCOMPARE(shown(u"detailsPaid"_s), MoneyText::shown(own));
        QCOMPARE(app.item(u"otherLegPaid"_s)->property("value").toString(), MoneyText::shown(other));
        // The total is the sum of the two legs' amounts, here the whole charge of 355.
        QCOMPARE(shown(u"detailsBothLegsPaid"_s), CtmStrings::keyPaidBothJourneys() + u": "_s + MoneyText::shown(own + other));

        const QString pdf = pdfText(page.preparedPdf());
        for (const QString &expected : {title, u"#"_s + otherId, CtmStrings::keyPaidThisJourney(),
                                        CtmStrings::keyPaidBothJourneys(), money(own), money(other),
                                        money(own + other), CtmStrings::keyJourneyPaid()}) {
            QVERIFY2(pdf.contains(expected), qPrintable(expected + u" missing from:\n"_s + pdf));
        }
    }

private slots:
    void initTestCase()
    {
        // A failure here makes Qt Test skip the test functions, so a missing display is reported
        // once.
        QVERIFY2(app.start(), "needs a display: run the tests under xvfb-run (see the README)");
    }
    void cleanupTestCase() { app.stop(); }
    void cleanup()
    {
        // Runs after each language row, also one that failed halfway, so the next row starts with
        // an empty stack, no controllers and nobody logged in. The row's ServiceTestEnvironment is
        // a local of the test and is already gone by then.
        Navigator::instance().clear();
        ControllerRegistry::instance().clear();
        DBHelper::object.logout();
    }

    void eachLegNamesTheOther_data() { AppScreenHarness::languageRows(); }
    void eachLegNamesTheOther()
    {
        QFETCH(QString, language);
        // Each row gets its own environment, which is why exactly one charge and, later, one
        // refund can be expected.
        ServiceTestEnvironment env;
        QVERIFY(app.useLanguage(language));
        // The same token that bookReturnTrip() sends in its headers, so the history opened in the
        // app belongs to the passenger who booked.
        DBHelper::setStore(QString::fromLatin1(RequestRoadEndpoints::demoToken));
        const Booked booked = bookReturnTrip(env.service());
        QVERIFY(!booked.outId.isEmpty());
        QCOMPARE(booked.backId, booked.outId + u"-R"_s);
        // Both legs are paid with a single charge of the full amount, not one charge each.
        QCOMPARE(env.service().gateway().charges().size(), 1);
        QCOMPARE(env.service().gateway().charges().first().amount, booked.charge);

        // The outbound ticket, from the history.
        Navigator::instance().replaceAll({QUrl(u"qrc:/qml/pages/booking_process/BookingHistoryPage.qml"_s), {}});
        QTRY_VERIFY_WITH_TIMEOUT(app.item(u"ticketCard_"_s + booked.outId), 15000);
        QVERIFY(app.click(u"ticketCardOpen_"_s + booked.outId));
        QTRY_VERIFY_WITH_TIMEOUT(detailsOnTop(), 10000);
        // This pointer is used to the end of the test: the outbound's page stays on the stack
        // beneath the way back, and later checks compare against this very object.
        BookingDetailsPageState *outbound = detailsOnTop();
        // The record, the PDF and the other leg need not arrive together, and namesTheOtherLeg()
        // uses all three.
        QTRY_VERIFY_WITH_TIMEOUT(!outbound->loading() && outbound->pdfReady() && outbound->current().otherLeg, 15000);
        QCOMPARE(outbound->bookingId(), booked.outId);
        namesTheOtherLeg(*outbound, booked.backId, true);
        QVERIFY(app.shoot(u"return-legs-outbound-"_s + language));

        // The way back, opened from there, names the outbound.
        QVERIFY(app.click(u"openOtherLegButton"_s));
        // The outbound's page is also a details page, so without the second condition the wait
        // could end before the new page opens.
        QTRY_VERIFY_WITH_TIMEOUT(detailsOnTop() && detailsOnTop() != outbound, 10000);
        BookingDetailsPageState *wayBack = detailsOnTop();
        QTRY_VERIFY_WITH_TIMEOUT(!wayBack->loading() && wayBack->pdfReady() && wayBack->current().otherLeg, 15000);
        QCOMPARE(wayBack->bookingId(), booked.backId);
        namesTheOtherLeg(*wayBack, booked.outId, false);
        QVERIFY(app.shoot(u"return-legs-way-back-"_s + language));
        // Each page's other leg is the other page's own journey, and the two
        // legs' amounts are the charge.
        QCOMPARE(outbound->otherLegRoute(), CtmStrings::keyJourneyRoute().arg(wayBack->pickName(), wayBack->dropName()));
        QCOMPARE(wayBack->otherLegRoute(), CtmStrings::keyJourneyRoute().arg(outbound->pickName(), outbound->dropName()));
        QVERIFY2(outbound->otherLegWhen().startsWith(wayBack->journeyDateText())
                     && outbound->otherLegWhen().endsWith(wayBack->pickTime()),
                 qPrintable(outbound->otherLegWhen()));
        // Every string ends with an empty one, so the endsWith() check above proves something only
        // if the boarding time is not empty.
        QVERIFY(!wayBack->pickTime().isEmpty());
        // The ticket dates the way back as it dates its own journey (in
        // Arabic extraction gives each run of digits in the order drawn, so
        // day, month and year are looked for one by one).
        const QString backDate = TicketInvoice::formatDate(wayBack->current().journeydata);
        const QString outboundPdf = pdfText(outbound->preparedPdf());
        const QString wayBackPdf = pdfText(wayBack->preparedPdf());
        // The whole date is looked for in English alone; the parts between the dashes are checked
        // in both languages and in both tickets.
        QVERIFY(language == u"ar"_s || outboundPdf.contains(backDate));
        for (const QString &part : backDate.split(u'-')) {
            QVERIFY2(outboundPdf.contains(part) && wayBackPdf.contains(part), qPrintable(part + u"\n"_s + outboundPdf));
        }
        const double outPaid = MoneyText::parse(outbound->current().paidamount).value_or(0);
        const double backPaid = MoneyText::parse(wayBack->current().paidamount).value_or(0);
        QCOMPARE(outPaid + backPaid, double(booked.charge));
        // The outbound's copy of the other leg must agree with the amount the way back states for
        // itself.
        QCOMPARE(MoneyText::parse(outbound->current().otherLeg->paidamount).value_or(-1), backPaid);
        QCOMPARE(outbound->otherLegStatus(), CtmStrings::keyPaid());

        // Cancelling the way back refunds that leg alone, less its fee.
        QVERIFY(app.click(u"detailsCancelButton"_s));
        QTRY_VERIFY_WITH_TIMEOUT(app.item(u"confirmCancelButton"_s), 10000);
        QVERIFY(app.click(u"confirmCancelButton"_s));
        QTRY_VERIFY_WITH_TIMEOUT(app.item(u"cancelSuccessDone"_s), 10000);
        QVERIFY(app.click(u"cancelSuccessDone"_s));
        QTRY_VERIFY(!app.item(u"ticketCancellationSheet"_s));
        const auto refunds = env.service().gateway().refunds();
        QCOMPARE(refunds.size(), 1);
        QCOMPARE(refunds.first().orderId, booked.order);
        // The fee is 10 % rounded to two decimals: times 10, rounded, divided by 100. For 161.77
        // that is 1617.7, then 1618, then 16.18, leaving a refund of 145.59.
        QCOMPARE(env.service().gateway().refunded(booked.order), backPaid - std::round(backPaid * 10) / 100);
        // Bookings are looked up by owner and id; the owner is taken from the payment session this
        // row opened.
        const QString owner = env.service().payments().sessions().first().passenger;
        // text() accepts the state as a number or a string. A missing state becomes an empty
        // string and matches neither "0" nor "1".
        QCOMPARE(text(env.service().bookings().find(owner, booked.outId)->value("cancel_status", Json())), u"0"_s);
        QCOMPARE(text(env.service().bookings().find(owner, booked.backId)->value("cancel_status", Json())), u"1"_s);

        // Back on the outbound's page: it still names the way back, refunded now, on screen and on its ticket.
        if (app.item(u"snackBar"_s)) {
            // With the snack bar showing, the first back closes just that; the back after this
            // block then leaves the page.
            Navigator::instance().back();
            QTRY_VERIFY(!app.item(u"snackBar"_s));
        }
        Navigator::instance().back();
        // Compares pointers: going back must reveal the same page object, not a new one for the
        // same booking.
        QTRY_COMPARE_WITH_TIMEOUT(detailsOnTop(), outbound, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(shown(u"otherLegStatus"_s), CtmStrings::keyRefunded(), 10000);
        // The outbound's own state stays paid; only what it says of the other leg has changed.
        QCOMPARE(shown(u"statusChip"_s), CtmStrings::keyPaid());
        QCOMPARE(shown(u"otherLegBookingId"_s), CtmStrings::keyBookingID() + u": "_s + booked.backId);
        // The card still gives what was paid for the way back, not the smaller sum refunded.
        QCOMPARE(app.item(u"otherLegPaid"_s)->property("value").toString(), MoneyText::shown(backPaid));
        // The ticket may be made again later than the screen is updated, so each try fetches the
        // prepared PDF afresh.
        QTRY_VERIFY_WITH_TIMEOUT(pdfText(outbound->preparedPdf()).contains(CtmStrings::keyRefunded()), 15000);
        QVERIFY(app.shoot(u"return-legs-outbound-after-cancel-"_s + language));

        // Going from leg to leg and back returns to the page it came from, piling nothing up.
        const int depth = Navigator::instance().depth();
        // The link pushes the way back, and the link there returns to the waiting outbound. From a
        // depth of 2 that goes to 3 and back to 2; pushing a second outbound page would end at 4.
        QVERIFY(app.click(u"openOtherLegButton"_s));
        QTRY_VERIFY_WITH_TIMEOUT(detailsOnTop() && detailsOnTop() != outbound, 10000);
        QCOMPARE(detailsOnTop()->bookingId(), booked.backId);
        QVERIFY(app.click(u"openOtherLegButton"_s));
        QTRY_COMPARE_WITH_TIMEOUT(detailsOnTop(), outbound, 10000);
        QCOMPARE(Navigator::instance().depth(), depth);
    }
};

QTEST_MAIN(TestReturnTripTickets)
#include "tst_return_trip_tickets.moc"
