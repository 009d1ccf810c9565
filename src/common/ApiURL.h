#pragma once

#include <QList>
#include <QString>

// The addresses of the booking service. Every entry is the API base followed
// directly by the endpoint's path, spelt exactly as the service spells it
// ("passangers", "seetings", "sucess", "cooke" are the service's own words).
// A path that ends in "/" is a prefix: the caller appends an id.
//
// The origin and the three outside addresses come from DeploymentSettings,
// which is fixed for a run, so every entry reads the same all run long. They
// are read at each call rather than cached so that a test can point the app
// at a local service on a port chosen at run time.
class ApiURL
{
public:
    // "scheme://host[:port]/", with its closing "/".
    static QString serviceOrigin();
    // serviceOrigin + "booking_service/modules/api/v1/"; always ends in "/".
    static QString baseApiUrl();

    // The per-user notification list; the caller appends the user id and
    // "?limit=50&offset=0". Empty setting: baseApiUrl + "notifications/user/".
    static QString notificationListUrl();
    // Answers a plain GET with the caller's public address as text.
    static QString publicIpUrl();
    // The card processor's "/v1/payment_intents".
    static QString stripePaymentIntentsUrl();
    // PayPal's REST API (its sandbox), without a trailing "/".
    static QString paypalApiUrl();

    // Settings, texts, countries, locations, companies.
    static QString busDynamicAppSettingsGetUrl();
    static QString busDynamicAppSettingsGetUrlLegacy();
    static QString busLanguageSettingGetUrl();
    static QString countryListGetUrl();
    static QString countryWiseAreaLocationGetUrl();
    static QString companyList();

    // Trips, offers, stands.
    static QString bookingFindTicketsTripListPostUrl();
    static QString getOffers();
    static QString standLocationUrl();
    static QString boardingStandByTripIdGetUrl();
    static QString droppingStandByTripIdGetUrl();

    // Booking and payment.
    static QString ticketBookingLaterPayPostUrl();
    static QString bookingProceed();
    static QString proceedToSoldBooking();
    static QString roundTripPaymentProcessPostUrl();
    static QString paymentSuccess();
    static QString bookingSessionEnd();
    static QString onlinePaymentOptionsGetUrl();
    static QString onlinePaymentPayStripeGetUrl();
    static QString onlinePaymentPaypalGetUrl();
    static QString onlinePaymentPayStackGetUrl();
    static QString onlinePaymentRazorGetUrl();
    static QString onlinePaymentFlutterWaveGetUrl();

    // The passenger's account and tickets.
    static QString bookingTicketsHistoryGetUrl();
    static QString loginPostUrl();
    static QString registerPostUrl();
    static QString registerTokenUpdate();
    static QString updateLang();
    static QString userProfileInfoGetUrl();
    static QString userProfileUpdateUrl();
    static QString userProfilePicUploadPostUrl();
    static QString userChangePassPostUrl();
    static QString deleteAccountUrl();
    static QString forgetPassPostUrl();
    static QString forgetPassRestPostUrl();

    // Operator information and support.
    static QString sendMessageToSupport();
    static QString reviewGetUrlById();
    static QString companyAboutUsGetUrl();
    static QString companyPrivacyTypeGetUrl();
    static QString companyCookeGetUrl();
    static QString companyTermsGetUrl();
    static QString companyFAQGetUrl();
    static QString companyQuestionGetUrl();

    // Addresses with no entry of their own. Ids are appended as one path
    // segment: anything that is not a plain id character is percent-encoded,
    // so an id can never step into another endpoint ("../", "?", "#").
    // The seat plan of a trip on a date ("yyyy-MM-dd").
    static QString seatPlanUrl(const QString &tripId, const QString &isoDate);
    // The details of one booking.
    static QString ticketDetailsUrl(const QString &bookingId);
    // Marks every notification of the passenger read.
    static QString markAllNotificationsReadUrl();

    // `prefix` followed by `id` as one encoded path segment.
    static QString withId(const QString &prefix, const QString &id);

    struct Entry
    {
        QString name;
        QString (*address)();
    };
    // Every entry of the table, in the table's order.
    static const QList<Entry> &entries();
};
