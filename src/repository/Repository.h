#pragma once

#include "HttpClient.h"
#include "HttpResponse.h"
#include "Result.h"

#include <QDate>
#include <QObject>
#include <QString>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>

class PayLaterModel;

// Every request of the app to the booking service leaves the device here:
// one operation per endpoint, each with its fixed method, address, header
// set and body form, sent once. An operation hands back the reply as
// received, whatever its status; reading the envelope is the caller's work.
//
// How to call one (all operations are static and keep no state):
//
//     Repository::loginRep(body, this, [this](HttpResult r) {
//         if (!r) {                         // no reply: r.error() says why
//             setMessage(RestApiStatus::friendlyError(r.error()));
//             return;
//         }
//         const auto json = RestApiStatus::decodeBody(*r, u"login"_s);  // may throw ApiResponseException
//         ...
//     });
//
// - `context` guards the callback: it is not called once `context` is
//   destroyed, so a controller may go away with a request in flight.
// - The callback always runs later on the event loop, never inside the call.
// - Failures: a URI or argument that cannot be used (FormatException) comes
//   back before anything is sent; a lost, refused, timed-out or unreadable
//   connection comes back as TransportException; anything else that fails
//   on the way (a body that cannot be encoded, a file that cannot be read)
//   as GenericException ("Exception: " + cause).
// - The five operations marked "Alert" (loginRep, registerTokenRep,
//   updateLangRep, bookingProceed, proceedToSlotBooking) also start the
//   "Alert" / " Server Error" snack bar on such a failure (it becomes the
//   no-internet snack bar when the device is offline); the callback gets the
//   failure first and the snack bar follows.
// - Ids are appended to their paths as one percent-encoded path segment.
class Repository
{
public:
    using Body = nlohmann::ordered_json;
    using Callback = HttpClient::Callback;
    using JsonResult = Result<nlohmann::ordered_json>;

    // The stored session token, or "" with nobody signed in.
    static QString token();

    // Settings: "website/seetings", and "website/settings" when that gives
    // no 200; the first 200 wins, else the second reply. A transport failure
    // of the first address is passed over, one of the second passed on.
    static void initSettings(QObject *context, Callback done);
    static void initDynamicLanguageSettings(QObject *context, Callback done);
    static void countryNameRep(QObject *context, Callback done);
    static void countryWiseAreaLocationRep(QObject *context, Callback done);
    static void getCompanyListRepository(QObject *context, Callback done);

    // Trips, offers, seat plan and stands.
    static void bookingFindTicketsTripRep(const Body &search, QObject *context, Callback done);
    static void getOfferListAPI(QObject *context, Callback done);
    // `travelDate`: an ISO-8601 date or date-time; the path takes its
    // calendar date (converted to UTC first when it carries an offset).
    static void seatPlanDynamicRepo(const QString &tripId, const QString &travelDate, QObject *context,
                                    Callback done);
    static void standLocRepo(QObject *context, Callback done);
    static void standBoardingRepo(const QString &tripId, QObject *context, Callback done);
    static void standDroppingRepo(const QString &tripId, QObject *context, Callback done);

    // Booking and payment.
    static void payLaterBookingRep(const PayLaterModel &payment, QObject *context, Callback done);
    static void bookingProceed(const Body &seatCheck, QObject *context, Callback done); // Alert
    static void proceedToSlotBooking(const Body &booking, bool roundTrip, QObject *context,
                                     Callback done); // Alert
    static void paymentSuccessAPI(const Body &confirmation, QObject *context, Callback done);
    // `named` says what is let go: {"session_id"} or {"subtrip_id", "journeyDate", "seatnumbers"}.
    static void requestToSessionEnd(const QString &tripId, const Body &named, QObject *context, Callback done);
    // The device's public address, or "" on any status but 200 or any
    // failure; never fails.
    static void getPublicIp(QObject *context, std::function<void(QString)> done);
    // The gateway options and records carry the session token while a
    // passenger is signed in (the service hands keys only to a session).
    static void onlinePaymentOptions(QObject *context, Callback done);
    static void onlinePaymentStripeSecretKey(QObject *context, Callback done);
    static void onlinePaymentPaypalSecretKey(QObject *context, Callback done);
    static void onlinePaymentPayStackSecretKey(QObject *context, Callback done);
    static void onlinePaymentRazorpaySecretKey(QObject *context, Callback done);
    static void onlinePaymentFlutterWaveSecretKey(QObject *context, Callback done);
    // A payment intent of `amount` (a decimal text) in Egyptian pounds, sent
    // in piastres (amount x 100, rounded). The reply body as a JSON object,
    // whatever the status; the key is sent only in "Authorization" and kept
    // nowhere. Fails (FormatException) on an amount that is not a number or
    // is negative, and on a reply that is not a JSON object.
    static void createStripePaymentIntent(const QString &amount, const QString &secretKey, QObject *context,
                                          std::function<void(JsonResult)> done);
    // An intent read back by its id with the processor's secret key (the
    // client secret is not kept: after a restart the id is all there is).
    static void retrieveStripePaymentIntent(const QString &intentId, const QString &secretKey, QObject *context,
                                            std::function<void(JsonResult)> done);
    // PayPal's API at the deployment's address: the client-credentials token,
    // a payment's creation and its execution. Each answers with the reply
    // whatever its status; transport errors fail. Credentials and tokens go
    // only into the Authorization header, never into a message.
    static void paypalAccessTokenRepo(const QString &clientId, const QString &secret, QObject *context,
                                      Callback done);
    static void createPaypalPaymentRepo(const Body &order, const QString &token, QObject *context, Callback done);
    static void executePaypalPaymentRepo(const QUrl &executeUrl, const QString &payerId, const QString &token,
                                         QObject *context, Callback done);
    // A payment read back (GET of its own address).
    static void paypalPaymentRepo(const QUrl &paymentUrl, const QString &token, QObject *context, Callback done);
    static void getTicketDetailsRep(const QString &bookingId, QObject *context, Callback done);

    // The passenger's account.
    static void loginRep(const Body &credentials, QObject *context, Callback done); // Alert
    static void registerRep(const Body &registration, QObject *context, Callback done);
    static void registerTokenRep(const Body &device, QObject *context, Callback done); // Alert
    static void updateLangRep(const Body &language, QObject *context, Callback done); // Alert
    static void userProfileInfoRep(QObject *context, Callback done);
    static void userProfileUpdateRep(const Body &profile, QObject *context, Callback done);
    // One file part "image" streamed from `filePath`.
    static void uploadProfilePicRep(const QString &filePath, QObject *context, Callback done);
    // The map's entries as multipart text fields. The reply comes back with
    // its status and its body as UTF-8 text, without its headers.
    static void userChangePasswordRep(const Body &fields, QObject *context, Callback done);
    static void deleteAccountRep(const QString &userId, const Body &reason, QObject *context, Callback done);
    static void forgetRep(const Body &recovery, QObject *context, Callback done);
    static void forgetRestRep(const Body &reset, QObject *context, Callback done);

    // Operator information and support.
    static void sendMessageToSupport(const Body &inquiry, QObject *context, Callback done);
    // The reviews of the deployment's operator (setting "review_company_id").
    static void getReviewRep(QObject *context, Callback done);
    static void getReviewRep(const QString &companyId, QObject *context, Callback done);
    static void companyAboutUs(QObject *context, Callback done);
    static void companyPrivacyPolicy(QObject *context, Callback done);
    static void companyCookies(QObject *context, Callback done);
    static void companyTermsAndCondition(QObject *context, Callback done);
    static void companyFAQ(QObject *context, Callback done);
    static void companyQuestion(QObject *context, Callback done);

    // Notifications. The list of one passenger, the first 50, sent with the
    // session token so the service can refuse anyone else's list.
    static void notificationListRep(const QString &userId, QObject *context, Callback done);
    static void markAllNotificationsReadRep(QObject *context, Callback done);

    // The calendar date of an ISO-8601 date or date-time text ("2025-03-09",
    // "2025-03-09 14:30:00.000", "2025-03-09T14:30:00Z", "...+02:00").
    static std::optional<QDate> travelDateOf(const QString &text);
    // A decimal amount in the currency's smallest unit, rounded half away
    // from zero: "250.50" -> 25050, "150.755" -> 15076. None for a text that
    // is not a non-negative decimal number.
    static std::optional<qint64> smallestUnitAmount(const QString &amount);
    // "application/x-www-form-urlencoded" text of an object's entries.
    static QByteArray formEncode(const Body &fields);
    // The text a JSON value is sent as in a form or multipart field.
    static QString fieldText(const Body &value);
};
