// The offers load in the background, the company chips and their filter,
// and the pay-later report, against the local booking service.

#include "BookingTestSupport.h"
#include "ServiceTestEnvironment.h"

#include "common/AppGlobals.h"
#include "common/CtmAlertDialog.h"
#include "local_store/DBHelper.h"
#include "models/PayLaterModel.h"
#include "platform/ControllerRegistry.h"
#include "platform/MessageHost.h"
#include "platform/Navigator.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QtTest>

using namespace Qt::StringLiterals;
using namespace BookingTestSupport;

namespace {

// Both arguments are Json rather than text so a row can give a company a null id or a numeric one,
// as companyChipsAndTheirFilter does with nullptr and 3.
Json company(Json id, Json name)
{
    return {{"id", std::move(id)}, {"company_name", std::move(name)}};
}

// The code is derived from the id, so offer("1", {}) has the code "C1" and an empty company list.
Json offer(const char *id, std::initializer_list<Json> companies)
{
    return {{"id", id}, {"code", std::string("C") + id}, {"companies", Json(companies)}};
}

// Wraps the offers as the service does, under data.offers. Here success is the text "true";
// successWithoutDataChangesNothing sends the boolean instead.
ScriptedReply offersReply(std::initializer_list<Json> offers)
{
    return ScriptedReply::json(200, {{"success", "true"}, {"data", {{"offers", Json(offers)}}}});
}

// True means only that the load ended, not that it succeeded: failed loads emit offersFinished
// too, so callers check the controller's state afterwards. QSignalSpy::wait counts only signals
// that arrive while it waits, so the load has to finish from the event loop and not inside
// getOfferListAPI.
bool loadOffers(BookingController &controller)
{
    QSignalSpy finished(&controller, &BookingController::offersFinished);
    controller.getOfferListAPI();
    return finished.wait(15000);
}

QStringList ids(const std::vector<Offer> &offers)
{
    QStringList list;
    for (const auto &o : offers)
        list << o.id.value_or(u"<none>"_s);
    return list;
}

// Joins id and name, as in "3:Red Sea Coaches", so one comparison covers both which companies have
// a chip and which name each chip took.
QStringList ids(const std::vector<Company> &companies)
{
    QStringList list;
    for (const auto &c : companies)
        list << c.id.value_or(u"<none>"_s) + u":"_s + c.name.value_or(u"<none>"_s);
    return list;
}

// The newest message, or null while none has been shown. Messages are waited for with QTRY_VERIFY
// on this pointer before anything is read through it.
const MessageHost::SnackBar *lastSnackBar()
{
    const auto &history = MessageHost::instance().snackBarHistory();
    return history.isEmpty() ? nullptr : &history.last();
}

} // namespace

// Each test creates its own ServiceTestEnvironment before the controller, scripts a reply for a
// method and path where it needs one, runs the controller and then reads its lists, the snack bar
// history, the current route or the request the service received. Without a script the service
// answers with its own four offers from five companies, which is where the counts 4 and 5 come
// from.
class TestBookingOffers : public QObject
{
    Q_OBJECT

private slots:
    void offersLoadAfterTheFirstFrame()
    {
        ServiceTestEnvironment env;
        // Nothing here calls getOfferListAPI: the controller is only put in the registry and has
        // to start the load itself. The count is 0 right after creation and reaches 4 once the
        // event loop runs, so creating the controller does not wait for the network.
        auto controller = ControllerRegistry::instance().put(std::make_shared<BookingController>());
        QCOMPARE(controller->offerCount(), 0);
        QTRY_COMPARE(controller->offerCount(), 4);
        QVERIFY(!controller->offersLoading());

        QCOMPARE(ids(controller->offerList()), QStringList({u"1"_s, u"2"_s, u"3"_s, u"4"_s}));
        // With no company selected the filtered list is the whole list, in the same order.
        QCOMPARE(ids(controller->filteredOffers()), ids(controller->offerList()));
        QCOMPARE(ids(controller->offerCompanies()),
                 QStringList({u"1:Nile Express"_s, u"2:Delta Lines"_s, u"3:Red Sea Coaches"_s, u"4:Pharaoh Travel"_s,
                              u"5:Sinai Star"_s}));
        const Offer &first = controller->offerList().front();
        QCOMPARE(first.code, u"ALEX50"_s);
        QCOMPARE(first.discount, 50);
        // The image address is absolute, beginning with the service's origin, so it can be fetched
        // as it stands.
        QVERIFY(first.offer_image->startsWith(env.service().origin()));
        // Dates are the service's own, around today.
        QVERIFY(QDate::fromString(first.travel_start_date->left(10), u"yyyy-MM-dd"_s).isValid());

        const auto sent = env.service().lastRequest(u"offers"_s);
        QVERIFY(sent.has_value());
        QCOMPARE(sent->method, u"GET"_s);
        // The language headers, so the offers come in the app language; no session.
        QCOMPARE(sent->header("Language"), QByteArray("en"));
        QVERIFY(!sent->hasHeader("Authorization"));
    }

    // The offers, their banners included, in the language the app asks for.
    void offersComeInTheAppLanguage_data()
    {
        // The banner column is a path relative to the service's origin, and bannerWords is text
        // that must appear inside the SVG itself, so an Arabic title over an English picture would
        // fail.
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("banner");
        QTest::addColumn<QString>("bannerWords");
        QTest::newRow("English") << u"en"_s << u"Coast weekend"_s << u"uploads/offers/alex50.svg"_s << u"Cairo"_s;
        QTest::newRow("Arabic") << u"ar"_s << u"عطلة الساحل"_s << u"uploads/offers/alex50_ar.svg"_s
                                << u"القاهرة"_s;
    }
    void offersComeInTheAppLanguage()
    {
        QFETCH(QString, language);
        QFETCH(QString, title);
        QFETCH(QString, banner);
        QFETCH(QString, bannerWords);
        ServiceTestEnvironment env;
        AppGlobals::setCurrentLanguageCode(language);
        // The language is global and a failed check returns from the test at once, so the guard
        // puts English back on every way out.
        const auto english = qScopeGuard([] { AppGlobals::setCurrentLanguageCode(u"en"_s); });
        BookingController controller;
        QVERIFY(loadOffers(controller));
        QVERIFY(!controller.offerList().empty());
        const Offer &first = controller.offerList().front();
        QCOMPARE(first.title.value_or(QString()), title);
        // The origin ends in a slash, so the relative path is appended directly.
        QCOMPARE(first.offer_image.value_or(QString()), env.service().origin() + banner);
        // The banner is there, with its words in that language.
        QNetworkAccessManager network;
        // Declared after the network manager, the reply is destroyed before it.
        std::unique_ptr<QNetworkReply> reply(network.get(QNetworkRequest(QUrl(*first.offer_image))));
        QTRY_VERIFY_WITH_TIMEOUT(reply->isFinished(), 15000);
        QCOMPARE(reply->error(), QNetworkReply::NoError);
        const QString svg = QString::fromUtf8(reply->readAll());
        QVERIFY2(svg.startsWith(u"<svg"_s) && svg.contains(bannerWords), qPrintable(svg.left(200)));
    }

    void companyChipsAndTheirFilter()
    {
        ServiceTestEnvironment env;
        // Each offer brings an edge case. Company 3 first appears with a blank name, then as "Red
        // Sea Coaches", then with the numeric id 3 and another name: it gets one chip, with the
        // first usable name. The company with a null id gets no chip, nor does 9, whose name is
        // the word null in two spellings.
        env.service().script(u"GET"_s, u"offers"_s,
                             offersReply({offer("1", {company("3", "  "), company(nullptr, "No id")}),
                                          offer("2", {company("3", "Red Sea Coaches"), company("9", "NULL")}),
                                          offer("3", {company(3, "Red Sea (again)"), company("4", "Pharaoh Travel")}),
                                          offer("4", {company("9", "Null")})}));
        BookingController controller;
        QVERIFY(loadOffers(controller));
        QCOMPARE(ids(controller.offerCompanies()), QStringList({u"3:Red Sea Coaches"_s, u"4:Pharaoh Travel"_s}));

        QSignalSpy updated(&controller, &BookingController::updated);
        // A selection announces itself with exactly one updated signal, checked below; filtering
        // works on the offers already loaded.
        controller.selectCompanyFilterById(u"3"_s);
        QCOMPARE(controller.selectedCompany()->id, u"3"_s);
        // Matching is by id alone: offer 1 counts although its company name is blank, and offer 3
        // although its id is a number.
        QCOMPARE(ids(controller.filteredOffers()), QStringList({u"1"_s, u"2"_s, u"3"_s}));
        QCOMPARE(updated.count(), 1);
        // A company without a chip still filters the offers that list it.
        controller.selectCompanyFilterById(u"9"_s);
        QCOMPARE(ids(controller.filteredOffers()), QStringList({u"2"_s, u"4"_s}));
        // An id that no offer lists gives an empty result and does not fall back to the full list.
        controller.selectCompanyFilterById(u"77"_s);
        QVERIFY(controller.filteredOffers().empty());
        controller.selectCompanyFilter(std::nullopt);
        QVERIFY(!controller.selectedCompany().has_value());
        QCOMPARE(ids(controller.filteredOffers()), QStringList({u"1"_s, u"2"_s, u"3"_s, u"4"_s}));

        // A fresh load clears the filter.
        controller.selectCompanyFilterById(u"4"_s);
        // Company 4 is selected at this point, and the earlier reply is dropped so that the next
        // load gets the empty list.
        env.service().clearScripts();
        env.service().script(u"GET"_s, u"offers"_s, offersReply({}));
        // An empty list in a successful reply is a valid result and replaces the old offers,
        // unlike a failed load, which keeps them.
        QVERIFY(loadOffers(controller));
        QVERIFY(controller.offerList().empty());
        QVERIFY(controller.filteredOffers().empty());
        QVERIFY(controller.offerCompanies().empty());
        QVERIFY(!controller.selectedCompany().has_value());
    }

    void unreadableOffersAreSkipped()
    {
        ServiceTestEnvironment env;
        // Two of the four entries cannot be read: offer 2 has a number where the code is text, and
        // one entry is a plain string. Each is skipped by itself, so 1 and 4 stay, in order, even
        // with no companies.
        env.service().script(u"GET"_s, u"offers"_s,
                             offersReply({offer("1", {}), {{"id", "2"}, {"code", 5}}, "not an offer", offer("4", {})}));
        BookingController controller;
        QVERIFY(loadOffers(controller));
        QCOMPARE(ids(controller.offerList()), QStringList({u"1"_s, u"4"_s}));
        QVERIFY(env.logContains(u"Unreadable offer skipped"_s));
    }

    void aFailedLoadShowsItsMessageAndStaysOnScreen_data()
    {
        // The title and message columns describe the snack bar, while controllerMessage is what
        // the controller keeps. A null message leaves the snack bar's text unchecked.
        QTest::addColumn<QString>("language");
        QTest::addColumn<ScriptedReply>("reply");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("controllerMessage");

        QTest::newRow("refused with a message") << u"en"_s
            << ScriptedReply::json(200, {{"success", false}, {"message", "Offers are paused"}}) << u"Alert"_s
            << u"Offers are paused"_s << u"Offers are paused"_s;
        // A JSON refusal is shown as "Alert" even with HTTP 500, whereas the HTML page in the next
        // row is shown as "Error": the body decides, not the status alone.
        QTest::newRow("refused without a message") << u"en"_s << ScriptedReply::json(500, {{"success", "false"}}) << u"Alert"_s
                                                   << QString() << QString();
        QTest::newRow("HTML page") << u"en"_s << ScriptedReply::html(503) << u"Error"_s
                                   << u"Server returned an unexpected page (HTTP 503). Please check your connection and try again."_s
                                   << u"no data found!"_s;
        // Here offers is an object, {"id": 1}, where a list is expected.
        QTest::newRow("offers not a list") << u"en"_s
            << ScriptedReply::json(200, {{"success", "true"}, {"data", {{"offers", {{"id", 1}}}}}}) << u"Error"_s
            << u"Invalid data format received from server"_s << u"no data found!"_s;
        QTest::newRow("connection dropped") << u"en"_s << ScriptedReply::dropped() << u"Error"_s << u"Server"_s
                                            << u"no data found!"_s;
        // When not one entry is readable the load counts as failed; with at least one readable
        // offer it succeeds, as in unreadableOffersAreSkipped.
        QTest::newRow("no offer readable") << u"en"_s
            << offersReply({{{"id", "2"}, {"code", 5}}, "not an offer"}) << u"Error"_s << u"Server"_s
            << u"no data found!"_s;
        // The same failures in the Arabic UI.
        QTest::newRow("refused with a message, in Arabic") << u"ar"_s
            << ScriptedReply::json(200, {{"success", false}, {"message", "Offers are paused"}}) << u"تنبيه"_s
            << u"Offers are paused"_s << u"Offers are paused"_s;
        QTest::newRow("offers not a list, in Arabic") << u"ar"_s
            << ScriptedReply::json(200, {{"success", "true"}, {"data", {{"offers", {{"id", 1}}}}}}) << u"خطأ"_s
            << u"وصلت من الخادم بيانات بصيغة غير صحيحة"_s << u"لم يتم العثور على بيانات!"_s;
        QTest::newRow("connection dropped, in Arabic") << u"ar"_s << ScriptedReply::dropped() << u"خطأ"_s << u"الخادم"_s
                                                << u"لم يتم العثور على بيانات!"_s;
    }

    void aFailedLoadShowsItsMessageAndStaysOnScreen()
    {
        QFETCH(QString, language);
        QFETCH(ScriptedReply, reply);
        QFETCH(QString, title);
        QFETCH(QString, message);
        QFETCH(QString, controllerMessage);
        ServiceTestEnvironment env;
        AppGlobals::setCurrentLanguageCode(language);
        const auto english = qScopeGuard([] { AppGlobals::setCurrentLanguageCode(u"en"_s); });
        BookingController controller;
        // This first load gets the service's own offers, because the failing reply is scripted
        // only later. It supplies the four offers that must survive the failure.
        QVERIFY(loadOffers(controller));
        QCOMPARE(controller.offerCount(), 4);

        // Two pages give a depth of 2 with /offer on top, so a page opened or closed by the failed
        // load would show in the depth or the route.
        Navigator::instance().pushNamed(u"/find_ticket"_s);
        Navigator::instance().pushNamed(u"/offer"_s);
        env.service().script(u"GET"_s, u"offers"_s, reply);
        QVERIFY(loadOffers(controller));
        QVERIFY(!controller.offersLoading());
        QTRY_VERIFY(lastSnackBar() != nullptr);
        QCOMPARE(lastSnackBar()->title, title);
        if (!message.isNull())
            QCOMPARE(lastSnackBar()->message, message);
        QCOMPARE(controller.message(), controllerMessage);
        // The background load moves no screen and keeps what it had.
        QCOMPARE(Navigator::instance().depth(), 2);
        QCOMPARE(Navigator::instance().currentRoute(), u"/offer"_s);
        QCOMPARE(controller.offerCount(), 4);
        QCOMPARE(controller.offerCompanies().size(), std::size_t(5));
    }

    void successWithoutDataChangesNothing()
    {
        ServiceTestEnvironment env;
        BookingController controller;
        QVERIFY(loadOffers(controller));
        // A success without a data key is neither a failure nor an empty list: the four offers
        // stay.
        env.service().script(u"GET"_s, u"offers"_s, ScriptedReply::json(200, {{"success", true}}));
        QVERIFY(loadOffers(controller));
        QCOMPARE(controller.offerCount(), 4);
        QVERIFY(!controller.offersLoading());
        // No message is expected, and absence cannot be waited for. So a marker message is raised
        // after the load; once it is in the history, a size of 1 shows that the load raised none.
        CtmAlertDialog::apiServerErrorAlertDialog(u"marker"_s, QString());
        QTRY_VERIFY(lastSnackBar() != nullptr);
        QCOMPARE(MessageHost::instance().snackBarHistory().size(), 1);
    }

    void payLaterRecordsTheBooking_data()
    {
        // An empty snackBar means no message may appear, and an empty route means the route is not
        // checked. The paid column is also the value payLaterFinished must carry.
        QTest::addColumn<ScriptedReply>("reply");
        QTest::addColumn<bool>("paid");
        QTest::addColumn<QString>("snackBar");
        QTest::addColumn<QString>("route");

        const Json booking = {{"booking_id", "BK-2041"}, {"paidamount", "360"}};
        QTest::newRow("paid") << ScriptedReply::json(200, {{"status", "success"}, {"response", 200}, {"data", booking}})
                              << true << QString() << QString();
        // The status "success" is not enough: with the response 201 the booking is not recorded,
        // and no message is shown either.
        QTest::newRow("success with 201") << ScriptedReply::json(200, {{"status", "success"}, {"response", 201}})
                                          << false << QString() << QString();
        QTest::newRow("refused") << ScriptedReply::json(200, {{"status", "failed"}, {"response", 422}}) << false
                                 << u"failed"_s << QString();
        QTest::newRow("data not an object")
            << ScriptedReply::json(200, {{"status", "success"}, {"response", 200}, {"data", "BK-2041"}}) << false
            << u"Invalid data format received from server"_s << QString();
        // Unlike the booking in the first row, this one has a numeric price, so it is refused as a
        // whole even though its booking_id is readable.
        QTest::newRow("booking of the wrong shape")
            << ScriptedReply::json(200, {{"status", "success"}, {"response", 200},
                                         {"data", {{"booking_id", "BK-2041"}, {"price", 360}}}})
            << false << u"Invalid data format received from server"_s << QString();
        QTest::newRow("session ended") << ScriptedReply::json(401, {{"message", "Unauthenticated."}}) << false
                                       << QString() << u"/login"_s;
    }

    void payLaterRecordsTheBooking()
    {
        QFETCH(ScriptedReply, reply);
        QFETCH(bool, paid);
        QFETCH(QString, snackBar);
        QFETCH(QString, route);
        ServiceTestEnvironment env;
        // The token has to be stored before the call, since the request is expected to carry it as
        // its Bearer header.
        DBHelper::setStore(u"demo-session-token-7f3a"_s);
        env.service().script(u"POST"_s, u"tickets/laterpay"_s, reply);
        BookingController controller;
        // A blank offer is enough here: what matters is whether one is selected. Only a paid
        // booking clears it, so after a failure the choice is still there.
        controller.setSelectedOffer(Offer{});
        QSignalSpy finished(&controller, &BookingController::payLaterFinished);
        controller.payLaterTicketBookingCTR(PayLaterModel(u"BK-2041"_s, u"card"_s, u"360"_s, u"1"_s));
        QVERIFY(finished.wait(15000));
        QCOMPARE(finished.first().first().toBool(), paid);
        QCOMPARE(controller.hasLastBooking(), paid);
        QCOMPARE(controller.hasSelectedOffer(), !paid);
        if (paid)
            QCOMPARE(controller.lastBooking()->bookingId, u"BK-2041"_s);
        if (!route.isEmpty())
            QCOMPARE(Navigator::instance().currentRoute(), route);

        CtmAlertDialog::apiServerErrorAlertDialog(u"marker"_s, QString());
        // The wait is for the marker's title, not just for any message, because a failed row
        // already has its own message in the history. That gives 1 entry without an error and 2
        // with one, the error first.
        QTRY_VERIFY(lastSnackBar() != nullptr && lastSnackBar()->title == u"marker"_s);
        const auto &history = MessageHost::instance().snackBarHistory();
        if (snackBar.isEmpty()) {
            QCOMPARE(history.size(), 1);
        } else {
            QCOMPARE(history.size(), 2);
            QCOMPARE(history.first().title, u"Server Error :"_s);
            QCOMPARE(history.first().message, snackBar);
        }

        // Checked for every row, as the request is the same whatever the reply. The model's four
        // arguments arrive as booking_id, paydetail, paidamount and pay_method, all as text.
        const auto sent = env.service().lastRequest(u"tickets/laterpay"_s);
        QVERIFY(sent.has_value());
        QCOMPARE(sent->method, u"POST"_s);
        QCOMPARE(sent->header("Authorization"), QByteArray("Bearer demo-session-token-7f3a"));
        QCOMPARE(sentJson(sent->body),
                 Json({{"booking_id", "BK-2041"}, {"paydetail", "card"}, {"paidamount", "360"}, {"pay_method", "1"}}));
    }
};

// Runs without a GUI application: messages and routes are read from MessageHost and Navigator, so
// no window is needed.
QTEST_GUILESS_MAIN(TestBookingOffers)
#include "tst_booking_offers.moc"
