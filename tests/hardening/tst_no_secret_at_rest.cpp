// The app against the local booking service with real files: preferences in
// an INI file, boxes in a data folder, every log line captured. A session
// token and the gateway keys of the service's payment records pass through
// the app; afterwards the log, the preferences and every file the app wrote
// are searched for them. Only the token box may hold the token, and only
// while the passenger is signed in; nothing may hold a key.

#include "BookingStore.h"
#include "DemoBookingService.h"
#include "FakeCardProcessor.h"
#include "FakePayPal.h"
#include "PayLaterEndpoints.h"
#include "RequestRoadEndpoints.h"

#include "common/AppGlobals.h"
#include "common/RestApiStatus.h"
#include "controllers/online_payment_intregration/OnlinePaymentController.h"
#include "controllers/online_payment_intregration/OnlineRePaymentController.h"
#include "controllers/online_payment_intregration/PaySectionState.h"
#include "controllers/online_payment_intregration/PaypalRePaymentViewState.h"
#include "controllers/online_payment_intregration/StripeRePaymentState.h"
#include "controllers/booking/SeatLayouts.h"
#include "controllers/settings/SettingController.h"
#include "local_store/DBHelper.h"
#include "models/FindTicketListModel.h"
#include "platform/ControllerRegistry.h"
#include "platform/Connectivity.h"
#include "platform/DebugLog.h"
#include "platform/DeploymentSettings.h"
#include "platform/KeyValueBox.h"
#include "platform/Navigator.h"
#include "platform/PaymentSheet.h"
#include "platform/PaymentSheetSession.h"
#include "platform/Platform.h"
#include "platform/PreferencesStore.h"
#include "platform/SecureStore.h"
#include "repository/Repository.h"

#include <QDate>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

using namespace Qt::StringLiterals;
using Json = nlohmann::ordered_json;

namespace {

using Op = std::function<void(QObject *, Repository::Callback)>;

// A Qt message handler is a plain function and cannot capture the test object, so it finds the
// list to fill through this pointer. Null means nothing is recorded.
QStringList *qtMessages = nullptr;
// The handler that was in place before recordMessage; cleanupTestCase() installs it again.
QtMessageHandler previousHandler = nullptr;

// Keeps each Qt message for holders() to search, then passes it on. Without this, text written
// with qDebug or qWarning would escape the search, as the DebugLog sink is a separate channel.
void recordMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (qtMessages)
        qtMessages->append(message);
    // Passing the message on keeps it in the normal test output. The check also covers a message
    // that arrives before the assignment in initTestCase() has happened.
    if (previousHandler)
        previousHandler(type, context, message);
}

// Turns a callback call into a blocking one: it starts `op`, then runs the event loop until the
// callback has filled `got` or 15 seconds have passed. A timeout comes back as a failed result, so
// callers need to check ok() only.
HttpResult await(const Op &op)
{
    QObject context;
    std::optional<HttpResult> got;
    op(&context, [&got](HttpResult r) { got = std::move(r); });
    if (!QTest::qWaitFor([&got] { return got.has_value(); }, 15000))
        return HttpResult::failure(std::runtime_error("no answer"));
    return *got;
}

// Every text value of a JSON value, at any depth.
void collectTexts(const Json &value, QStringList &texts)
{
    // Texts are the leaves that are collected. Numbers, truth values and nulls match neither
    // branch and add nothing, so {"a": "x", "b": ["y", 3]} yields "x" and "y".
    if (value.is_string()) {
        texts << QString::fromStdString(value.get<std::string>());
        return;
    }
    if (value.is_structured()) {
        // Iterating a JSON object this way visits its values, not its keys, so key names never end
        // up among the texts.
        for (const auto &member : value)
            collectTexts(member, texts);
    }
}

} // namespace

// Both tests share one service, one data folder and the two line lists, and Qt Test runs them in
// the order they are declared. The lists are never emptied, so a search in the second test also
// covers the lines of the first. Each test signs in by storing the token, drives the app, searches
// while signed in, signs out, closes the boxes and searches again.
class TestNoSecretAtRest : public QObject
{
    Q_OBJECT

    QTemporaryDir root;
    // State left here by one test is still there for the next, for example the payments that the
    // second test counts.
    DemoBookingService service;
    // Lines from the DebugLog sink.
    QStringList log;
    // Lines from Qt's own message handler.
    QStringList messages;
    // The handle addSink() returned, needed to take the sink out again.
    int sink = 0;

    // The folder that holders() walks. Whatever the app is told to write has to lie below it, or
    // the search would miss it.
    QString dataFolder() const { return root.filePath(u"data"_s); }
    // Placed below the data folder so that the search reaches the preferences as well as the
    // boxes.
    QString preferencesFile() const { return dataFolder() + u"/preferences/bus-booking.ini"_s; }

    // Every file under the data folder and every line logged that holds `secret`.
    QStringList holders(const QString &secret) const
    {
        QStringList found;
        // Files are compared as raw bytes, so no box or INI format has to be parsed. `secret` must
        // not be empty: an empty text is contained in everything and would report every readable
        // file and every line.
        const QByteArray bytes = secret.toUtf8();
        // QDir::Files alone leaves hidden and system files out, and without Subdirectories neither
        // the boxes nor the preferences folder would be entered.
        QDirIterator files(dataFolder(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            // QFile::fileName() later returns this same path, folder included, which is why the
            // tests can compare a result with the box's filePath().
            QFile file(files.next());
            if (file.open(QIODevice::ReadOnly) && file.readAll().contains(bytes))
                found << file.fileName();
        }
        // Lines go into the same list as the paths, marked with a prefix. A result equal to just
        // the box's path therefore also proves that no line held the secret.
        for (const QString &line : log + messages) {
            if (line.contains(secret))
                found << u"log: "_s + line;
        }
        return found;
    }

private slots:
    // Order matters here: the service must listen before its address is read, and the files must
    // have their places before a test opens a box or loads settings. Recording starts last.
    void initTestCase()
    {
        // Sends QStandardPaths locations to test folders, away from the user's real ones.
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(root.isValid());
        // The token test later reads back the request sent to the card processor.
        service.setRecordingRequests(true);
        QVERIFY(service.listen());
        auto &settings = DeploymentSettings::instance();
        settings.reset();
        settings.set(u"service_origin"_s, service.origin());
        // The gateway addresses also point at the local service, so the payment steps talk to its
        // fakes. The origin ends in a slash, so the paths are added without one.
        settings.set(u"stripe_payment_intents_url"_s, service.origin() + u"stripe/v1/payment_intents"_s);
        settings.set(u"paypal_api_url"_s, service.origin() + u"paypal"_s);
        settings.set(u"paypal_return_url"_s, service.origin() + u"paypal/return"_s);
        settings.set(u"paypal_cancel_url"_s, service.origin() + u"paypal/cancel"_s);
        KeyValueBox::setDirectory(dataFolder() + u"/boxes"_s);
        // A store backed by a real file is used because what reaches the disk is the very thing
        // being searched.
        Platform::setPreferences(std::make_unique<SettingsPreferencesStore>(preferencesFile()));
        Platform::setSecureStore(std::make_unique<MemorySecureStore>());
        Platform::setConnectivity(std::make_unique<FakeConnectivity>());
        // The sink captures this object, so it has to be removed before the object is destroyed.
        sink = DebugLog::addSink([this](const QString &line) { log << line; });
        // Set before the handler is installed, so that the first message is already kept.
        qtMessages = &messages;
        previousHandler = qInstallMessageHandler(recordMessage);
    }

    void cleanupTestCase()
    {
        // The old handler goes back first; only then is the list's pointer cleared.
        qInstallMessageHandler(previousHandler);
        qtMessages = nullptr;
        DebugLog::removeSink(sink);
        // Closes the box files before the temporary folder is deleted along with them.
        KeyValueBox::closeAll();
        DeploymentSettings::instance().reset();
    }

    void tokenOnlyInItsBoxAndKeysNowhere()
    {
        const QString token = QString::fromLatin1(RequestRoadEndpoints::demoToken);
        KeyValueBox *box = DBHelper::openBox();
        QVERIFY(box);
        DBHelper::setStore(token);
        // Polled, as the write may reach the file a little later. It also shows that the search
        // does find a secret that is there; without that, the empty results further down would
        // prove nothing.
        QTRY_COMPARE(holders(token), QStringList{box->filePath()});

        // The settings load: settings, cached texts, countries and locations.
        SettingController settings;
        // Created before the load starts, so an early signal is not missed. The callback and this
        // signal are separate events, and both are waited for.
        QSignalSpy locations(&settings, &SettingController::locationsHandled);
        bool loaded = false;
        settings._initController([&loaded] { loaded = true; });
        QTRY_VERIFY_WITH_TIMEOUT(loaded, 15000);
        QTRY_VERIFY_WITH_TIMEOUT(locations.count() > 0, 15000);
        QTRY_VERIFY(Platform::preferences().getString(QLatin1StringView(SettingController::languageKey)));
        QVERIFY(settings.settings().apptitle.has_value());

        // A trip search (on the first of the coming days with trips from
        // Cairo to Alexandria) and the seat plan of its first trip.
        Json tripReply;
        QString journeyDate;
        for (int day = 1; day <= 7 && journeyDate.isEmpty(); ++day) {
            const QString date = QDate::currentDate().addDays(day).toString(u"yyyy-MM-dd"_s);
            const Json search = {{"pick_location_id", "1"}, {"drop_location_id", "2"},
                                 {"journeydate", date.toStdString()}};
            const HttpResult trips = await(
                [&search](QObject *c, Repository::Callback cb) { Repository::bookingFindTicketsTripRep(search, c, cb); });
            QVERIFY2(trips.ok(), qPrintable(trips.errorDescription()));
            tripReply = RestApiStatus::decodeBody(*trips, u"trips"_s);
            QVERIFY(RestApiStatus::isSuccessEnvelope(tripReply));
            // The loop ends on the first day with trips, so tripReply still holds that day's reply
            // afterwards. If tomorrow has none and the day after has some, both tripReply and
            // journeyDate belong to day 2.
            if (tripReply["data"].is_array() && !tripReply["data"].empty())
                journeyDate = date;
        }
        // Stops here when none of the seven days has a trip, before element 0 of an empty list is
        // used.
        QVERIFY(!journeyDate.isEmpty());
        const auto subtrip = FindTicketListModel::fromJson(tripReply["data"][0]).effectiveSubtripId();
        QVERIFY(subtrip.has_value());
        const HttpResult plan = await([&subtrip, &journeyDate](QObject *c, Repository::Callback cb) {
            Repository::seatPlanDynamicRepo(*subtrip, journeyDate, c, cb);
        });
        QVERIFY(plan.ok());
        QCOMPARE(plan->statusCode, 200);
        // Compared as numbers, so a mismatch prints both values.
        QCOMPARE(int(SeatLayouts::readReply(plan->body).outcome), int(SeatLayouts::Reply::Outcome::NewPlan));

        // Calls that carry the token, one of them failing on the way.
        QVERIFY(await(&Repository::userProfileInfoRep).ok());
        // A dropped connection takes the app down its error path, whose log lines are then
        // searched for the token too.
        service.script(u"GET"_s, u"tickets/bookingid/"_s, ScriptedReply::dropped());
        QVERIFY(!await([](QObject *c, Repository::Callback cb) {
                     Repository::getTicketDetailsRep(u"BK-1001"_s, c, cb);
                 }).ok());
        // Later requests must be answered normally again.
        service.clearScripts();

        // The gateway records, fetched through the app, and the one key the
        // app sends on to the card processor.
        QStringList secrets;
        // Stripe has to stay first: the key sent to the card processor is taken from the first
        // record read.
        const QList<Op> gateways = {&Repository::onlinePaymentStripeSecretKey, &Repository::onlinePaymentPaypalSecretKey,
                                    &Repository::onlinePaymentPayStackSecretKey,
                                    &Repository::onlinePaymentRazorpaySecretKey,
                                    &Repository::onlinePaymentFlutterWaveSecretKey};
        QString stripeKey;
        for (const Op &gateway : gateways) {
            const HttpResult reply = await(gateway);
            QVERIFY2(reply.ok(), qPrintable(reply.errorDescription()));
            const Json record = RestApiStatus::decodeBody(*reply, u"gateway"_s);
            QVERIFY(RestApiStatus::isSuccessEnvelope(record));
            // Every credential of the record (all but its environment and e-mail).
            int credentials = 0;
            for (const auto &[key, value] : record["data"].items()) {
                // These two are not credentials, and such ordinary values could rightly appear in
                // a file or a log line, which would fail the search.
                if (key == "environment" || key == "email")
                    continue;
                collectTexts(value, secrets);
                // Counts members of the record, whatever their type. Texts are counted separately
                // by the total below.
                ++credentials;
            }
            QVERIFY2(credentials >= 1, record.dump().c_str());
            // Filled in the first round, from the Stripe record, and left alone afterwards. The
            // key name is spelled as the service sends it.
            if (stripeKey.isEmpty())
                stripeKey = QString::fromStdString(record["data"]["secrate_key"].get<std::string>());
        }
        // The five records hold ten credential texts together. A record that loses one, or sends
        // it as something other than text, would otherwise shrink the search unnoticed. Adding a
        // credential to the service means raising this number.
        QCOMPARE(secrets.size(), 10);
        std::optional<Repository::JsonResult> intent;
        QObject context;
        Repository::createStripePaymentIntent(u"250.50"_s, stripeKey, &context,
                                              [&intent](Repository::JsonResult r) { intent = std::move(r); });
        QTRY_VERIFY_WITH_TIMEOUT(intent.has_value(), 15000);
        QVERIFY(intent->ok());
        // Added after the count above, so eleven secrets are searched for from here on.
        collectTexts((*intent)->at("client_secret"), secrets);
        // Proves that the key really travelled through the app to the processor, so its absence
        // from the files is not due to it never being used.
        QCOMPARE(service.lastRequest(u"/stripe/v1/payment_intents"_s)->header("Authorization"),
                 "Bearer " + stripeKey.toUtf8());

        // Signed in: the token is in its box only.
        QCOMPARE(holders(token), QStringList{box->filePath()});
        // Searching for secrets in a file that was never written would prove nothing.
        QVERIFY(QFile::exists(preferencesFile()));
        QVERIFY(QFileInfo(preferencesFile()).size() > 1000); // the caches were written there
        for (const QString &secret : std::as_const(secrets))
            QVERIFY2(holders(secret).isEmpty(), qPrintable(secret + u" is in "_s + holders(secret).join(u", "_s)));

        // Signed out: nowhere, also once every box is flushed and closed.
        bool signedOut = false;
        QString signOutError;
        DBHelper::signOut([&](QString error) {
            // The error is stored before the flag is set, so it is in place once the wait below
            // ends.
            signOutError = error;
            signedOut = true;
        });
        QTRY_VERIFY_WITH_TIMEOUT(signedOut, 15000);
        QVERIFY2(signOutError.isEmpty(), qPrintable(signOutError));
        KeyValueBox::closeAll();
        QVERIFY2(holders(token).isEmpty(), qPrintable(holders(token).join(u", "_s)));
        for (const QString &secret : std::as_const(secrets))
            QVERIFY2(holders(secret).isEmpty(), qPrintable(secret));
        // An empty log would mean that the sink caught nothing and that the search of it was
        // meaningless.
        QVERIFY(!log.isEmpty());
    }

    // Paying unpaid bookings through the controllers: the card processor's
    // sheet with the Stripe record's publishable and secret keys, and PayPal
    // with the PayPal record's application credentials and a bearer token.
    // The keys, the token, the intent's client secret and the card typed
    // into the sheet stay in memory: no file and no log line holds them.
    void paymentRoadsKeepKeysInMemory()
    {
        const QString token = QString::fromLatin1(RequestRoadEndpoints::demoToken);
        // The previous test closed all boxes, so the token box is opened anew.
        KeyValueBox *box = DBHelper::openBox();
        QVERIFY(box);
        DBHelper::setStore(token);
        const QString passenger = u"58"_s;
        // The booking for the PayPal part. Its price of 120.00 with no discount and no tax equals
        // the amount handed to the pay section below.
        service.bookings().add(passenger, {{"booking_id", "BK-9101"}, {"payment_status", "unpaid"},
                                           {"price", "120.00"}, {"discount", "0"}, {"totaltax", "0.00"}});
        const QString card = QString::fromLatin1(FakeCardProcessor::payingCard);

        // The card sheet.
        StripeRePaymentState tile;
        tile.setBooking(u"BK-1003"_s, u"300.00"_s, u"3"_s);
        tile.tap();
        PaymentSheetSession *sheet = nullptr;
        // The sheet opens some time after the tap. Until the top screen is the sheet and its
        // "session" property holds the right type, the pointer stays null and the wait goes on.
        QVERIFY(QTest::qWaitFor([&sheet] {
            const auto *top = Navigator::instance().top();
            if (top && top->name.contains(u"PaymentSheetView"_s))
                sheet = qobject_cast<PaymentSheetSession *>(top->screen.properties.value(u"session"_s).value<QObject *>());
            return sheet != nullptr;
        }, 15000));
        // The sheet can be on top before its amount is filled in, so paying waits for it.
        QTRY_VERIFY_WITH_TIMEOUT(!sheet->amountText().isEmpty(), 15000);
        sheet->pay(card, u"12/34"_s, u"123"_s);
        QTRY_COMPARE_WITH_TIMEOUT(Navigator::instance().currentRoute(), u"/success_ful"_s, 15000);
        auto payments = ControllerRegistry::instance().find<OnlinePaymentController>();
        QVERIFY(payments);
        // Both optionals are set by now, as the payment has gone through. The secrets are copied
        // here because the model belongs to a controller that is released later.
        QStringList secrets{*payments->stripeModel().private_key, *payments->stripeModel().secrate_key,
                            Platform::paymentSheet().publishableKey(), card};
        for (const auto &intent : service.cardProcessor().intents())
            secrets << intent.clientSecret;

        // PayPal, in a currency it takes.
        AppGlobals::setSettingsCurrencyCode(u"USD"_s);
        service.payLater().setCurrency(u"USD"_s);
        auto rePayments = std::make_shared<OnlineRePaymentController>();
        ControllerRegistry::instance().put(rePayments);
        // The PayPal record arrives after the controller is set up, so the tap below must wait for
        // its credentials.
        QTRY_VERIFY_WITH_TIMEOUT(rePayments->paypalModel().secrate_id.has_value(), 15000);
        PaySectionState section(payments, rePayments);
        section.setBooking(u"BK-9101"_s, u"120.00"_s);
        section.setSelectedId(1);
        section.payPalTapped();
        QTRY_VERIFY_WITH_TIMEOUT(Navigator::instance().top()->name.contains(u"PaypalRePaymentView"_s), 15000);
        // The cast gives null when the property holds another type, hence the check that follows.
        auto *page = qobject_cast<PaypalRePaymentViewState *>(
            Navigator::instance().top()->screen.properties.value(u"state"_s).value<QObject *>());
        QVERIFY(page);
        // Plays the passenger's approval: the newest PayPal payment is approved, and the address
        // this yields is given to the page as if its web view had moved there.
        page->navigationRequested(service.payPal().approve(service.payPal().payments().constLast().id));
        // One payment from the card sheet and one from PayPal.
        QTRY_COMPARE_WITH_TIMEOUT(service.payLater().recorded().size(), 2, 15000);
        QTRY_COMPARE_WITH_TIMEOUT(Navigator::instance().currentRoute(), u"/success_ful"_s, 15000);
        // Read after the payment, when the bearer token has been fetched.
        secrets << *rePayments->paypalModel().client_id << *rePayments->paypalModel().secrate_id
                << *rePayments->accessToken();
        for (const QString &secret : std::as_const(secrets)) {
            // A short text would turn up by chance: "123" could be part of any id or price. This
            // also rules out an empty one, which matches everything.
            QVERIFY(secret.size() >= 8);
            QVERIFY2(holders(secret).isEmpty(), qPrintable(secret + u" is in "_s + holders(secret).join(u", "_s)));
        }

        bool signedOut = false;
        DBHelper::signOut([&](QString) { signedOut = true; });
        QTRY_VERIFY_WITH_TIMEOUT(signedOut, 15000);
        // The registry and the navigator are shared instances, so this test's controllers and
        // screens are taken out of them.
        ControllerRegistry::instance().clear();
        Navigator::instance().clear();
        KeyValueBox::closeAll();
        // Repeated because signing out and closing the boxes may have written to the files again.
        for (const QString &secret : std::as_const(secrets))
            QVERIFY2(holders(secret).isEmpty(), qPrintable(secret));
    }
};

QTEST_GUILESS_MAIN(TestNoSecretAtRest)
#include "tst_no_secret_at_rest.moc"
