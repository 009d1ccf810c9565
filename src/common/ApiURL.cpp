/*
 * Builds the addresses of service requests as text; nothing is sent from here. Most methods pass a
 * relative path to join(), which puts it after baseApiUrl(), itself built from the configured
 * origin at each call. The outside addresses are taken whole from the settings instead.
 * seatPlanUrl() and ticketDetailsUrl() add their id through withId(), which encodes it as one path
 * segment. entries() lists the fixed endpoints by name, with pointers to their methods.
 */
#include "ApiURL.h"

#include "platform/DeploymentSettings.h"

#include <QUrl>

using namespace Qt::StringLiterals;

namespace {
// The path must come without a leading slash, since the base already ends in one: countries
// becomes booking_service/modules/api/v1/countries after the origin.
QString join(QStringView path)
{
    return ApiURL::baseApiUrl() + path.toString();
}
} // namespace

QString ApiURL::serviceOrigin()
{
    return DeploymentSettings::instance().serviceOrigin();
}

QString ApiURL::baseApiUrl()
{
    QString origin = serviceOrigin();
    if (!origin.endsWith(u'/'))
        origin += u'/';
    return origin + u"booking_service/modules/api/v1/"_s;
}

QString ApiURL::notificationListUrl()
{
    const QString configured = DeploymentSettings::instance().value(u"notification_list_url"_s).trimmed();
    // A configured address replaces the whole URL, base included. One made only of blanks is empty
    // after trimming and counts as unset.
    return configured.isEmpty() ? join(u"notifications/user/") : configured;
}

QString ApiURL::publicIpUrl()
{
    // No fallback here: a blank setting gives an empty string, which the caller has to expect.
    return DeploymentSettings::instance().value(u"public_ip_url"_s).trimmed();
}

QString ApiURL::stripePaymentIntentsUrl()
{
    return DeploymentSettings::instance().value(u"stripe_payment_intents_url"_s).trimmed();
}

QString ApiURL::paypalApiUrl()
{
    QString url = DeploymentSettings::instance().value(u"paypal_api_url"_s).trimmed();
    // Every closing slash goes, not just one, so a caller can append a path that starts with a
    // slash. The trim comes first, or a trailing blank would hide the slashes.
    while (url.endsWith(u'/'))
        url.chop(1);
    return url;
}

QString ApiURL::busDynamicAppSettingsGetUrl() { return join(u"website/seetings"); }
// Differs from the entry above only in the spelling of its last word; the two are separate
// addresses and have separate rows in entries().
QString ApiURL::busDynamicAppSettingsGetUrlLegacy() { return join(u"website/settings"); }
// The query is already begun here, so a further parameter has to be joined with an ampersand.
QString ApiURL::busLanguageSettingGetUrl() { return join(u"localize/strings?app=true"); }
QString ApiURL::countryListGetUrl() { return join(u"countries"); }
QString ApiURL::countryWiseAreaLocationGetUrl() { return join(u"locations"); }
QString ApiURL::companyList() { return join(u"company"); }

QString ApiURL::bookingFindTicketsTripListPostUrl() { return join(u"triplist"); }
// A verb in the name, as here or in updateLang(), does not mean a request: the method only returns
// text.
QString ApiURL::getOffers() { return join(u"offers"); }
QString ApiURL::standLocationUrl() { return join(u"stands"); }
// The closing slash marks a prefix. withId() adds no slash of its own, so without it the id would
// run into the word boardings.
QString ApiURL::boardingStandByTripIdGetUrl() { return join(u"triplist/boardings/"); }
QString ApiURL::droppingStandByTripIdGetUrl() { return join(u"triplist/droppings/"); }

QString ApiURL::ticketBookingLaterPayPostUrl() { return join(u"tickets/laterpay"); }
QString ApiURL::bookingProceed() { return join(u"tickets/checkseats/client"); }
QString ApiURL::proceedToSoldBooking() { return join(u"tickets/payment-process"); }
QString ApiURL::roundTripPaymentProcessPostUrl() { return join(u"tickets/round-trip-payment-process"); }
QString ApiURL::paymentSuccess() { return join(u"tickets/payment-sucess-static"); }
QString ApiURL::bookingSessionEnd() { return join(u"tickets/deleteHoldSeat/"); }
QString ApiURL::onlinePaymentOptionsGetUrl() { return join(u"paymethods"); }
// The gateway entries sit one segment below paymethods on the booking service, apart from
// stripePaymentIntentsUrl() and paypalApiUrl(), whose addresses come from the settings.
QString ApiURL::onlinePaymentPayStripeGetUrl() { return join(u"paymethods/stripe"); }
QString ApiURL::onlinePaymentPaypalGetUrl() { return join(u"paymethods/paypal"); }
QString ApiURL::onlinePaymentPayStackGetUrl() { return join(u"paymethods/paystack"); }
QString ApiURL::onlinePaymentRazorGetUrl() { return join(u"paymethods/razor"); }
QString ApiURL::onlinePaymentFlutterWaveGetUrl() { return join(u"paymethods/flutterwave"); }

QString ApiURL::bookingTicketsHistoryGetUrl() { return join(u"passangers/tickets"); }
QString ApiURL::loginPostUrl() { return join(u"passangers/login"); }
QString ApiURL::registerPostUrl() { return join(u"passangers/signup"); }
QString ApiURL::registerTokenUpdate() { return join(u"passangers/devices/register"); }
QString ApiURL::updateLang() { return join(u"passangers/user/language"); }
QString ApiURL::userProfileInfoGetUrl() { return join(u"passangers/info"); }
QString ApiURL::userProfileUpdateUrl() { return join(u"passangers/profileinfo"); }
QString ApiURL::userProfilePicUploadPostUrl() { return join(u"passangers/picupload"); }
QString ApiURL::userChangePassPostUrl() { return join(u"passangers/password"); }
QString ApiURL::deleteAccountUrl() { return join(u"passangers/delete/"); }
// The two forgotten-password addresses lie under website/emails, not under passangers like the
// account entries above.
QString ApiURL::forgetPassPostUrl() { return join(u"website/emails/check/email/pass"); }
QString ApiURL::forgetPassRestPostUrl() { return join(u"website/emails/reset/pass"); }

QString ApiURL::sendMessageToSupport() { return join(u"inquiries/create"); }
QString ApiURL::reviewGetUrlById() { return join(u"ratings/getall/review/"); }
QString ApiURL::companyAboutUsGetUrl() { return join(u"pages/aboutpage"); }
QString ApiURL::companyPrivacyTypeGetUrl() { return join(u"pages/privacypage"); }
QString ApiURL::companyCookeGetUrl() { return join(u"pages/cookepage"); }
QString ApiURL::companyTermsGetUrl() { return join(u"pages/termspage"); }
QString ApiURL::companyFAQGetUrl() { return join(u"pages/faqpage"); }
QString ApiURL::companyQuestionGetUrl() { return join(u"pages/question"); }

// Takes the raw id: 12/3 becomes 12%2F3, while an id already encoded would be encoded again, %2F
// turning into %252F. An empty id leaves just the prefix.
QString ApiURL::withId(const QString &prefix, const QString &id)
{
    // "." and ".." are unreserved but would climb the path.
    const QByteArray extra = (id == u"."_s || id == u".."_s) ? QByteArray(".") : QByteArray();
    // With the dot in extra, an id of two dots becomes %2E%2E; one such as 1.2 keeps its dot. The
    // encoded bytes are plain ASCII, so fromLatin1 loses nothing.
    return prefix + QString::fromLatin1(QUrl::toPercentEncoding(id, {}, extra));
}

QString ApiURL::seatPlanUrl(const QString &tripId, const QString &isoDate)
{
    // Only the trip id is encoded. The date is appended as it is and has to be a plain yyyy-MM-dd
    // already, as DateHelper::requestDate() writes it: trip 12 on 2025-03-07 ends in
    // tickets/seatnew/12/2025-03-07.
    return withId(join(u"tickets/seatnew/"), tripId) + u'/' + isoDate;
}

QString ApiURL::ticketDetailsUrl(const QString &bookingId)
{
    return withId(join(u"tickets/bookingid/"), bookingId);
}

QString ApiURL::markAllNotificationsReadUrl()
{
    return join(u"notifications/mark-all-read");
}

const QList<ApiURL::Entry> &ApiURL::entries()
{
    // Built on the first call and kept, in the order of the definitions above. It holds function
    // pointers rather than finished text, so each call through a row reads the origin afresh. A
    // new fixed endpoint needs its own row to be listed.
    static const QList<Entry> all = {
        {u"busDynamicAppSettingsGetUrl"_s, &ApiURL::busDynamicAppSettingsGetUrl},
        {u"busDynamicAppSettingsGetUrlLegacy"_s, &ApiURL::busDynamicAppSettingsGetUrlLegacy},
        {u"busLanguageSettingGetUrl"_s, &ApiURL::busLanguageSettingGetUrl},
        {u"countryListGetUrl"_s, &ApiURL::countryListGetUrl},
        {u"countryWiseAreaLocationGetUrl"_s, &ApiURL::countryWiseAreaLocationGetUrl},
        {u"companyList"_s, &ApiURL::companyList},
        {u"bookingFindTicketsTripListPostUrl"_s, &ApiURL::bookingFindTicketsTripListPostUrl},
        {u"getOffers"_s, &ApiURL::getOffers},
        {u"standLocationUrl"_s, &ApiURL::standLocationUrl},
        {u"boardingStandByTripIdGetUrl"_s, &ApiURL::boardingStandByTripIdGetUrl},
        {u"droppingStandByTripIdGetUrl"_s, &ApiURL::droppingStandByTripIdGetUrl},
        {u"ticketBookingLaterPayPostUrl"_s, &ApiURL::ticketBookingLaterPayPostUrl},
        {u"bookingProceed"_s, &ApiURL::bookingProceed},
        {u"proceedToSoldBooking"_s, &ApiURL::proceedToSoldBooking},
        {u"roundTripPaymentProcessPostUrl"_s, &ApiURL::roundTripPaymentProcessPostUrl},
        {u"paymentSuccess"_s, &ApiURL::paymentSuccess},
        {u"bookingSessionEnd"_s, &ApiURL::bookingSessionEnd},
        {u"onlinePaymentOptionsGetUrl"_s, &ApiURL::onlinePaymentOptionsGetUrl},
        {u"onlinePaymentPayStripeGetUrl"_s, &ApiURL::onlinePaymentPayStripeGetUrl},
        {u"onlinePaymentPaypalGetUrl"_s, &ApiURL::onlinePaymentPaypalGetUrl},
        {u"onlinePaymentPayStackGetUrl"_s, &ApiURL::onlinePaymentPayStackGetUrl},
        {u"onlinePaymentRazorGetUrl"_s, &ApiURL::onlinePaymentRazorGetUrl},
        {u"onlinePaymentFlutterWaveGetUrl"_s, &ApiURL::onlinePaymentFlutterWaveGetUrl},
        {u"bookingTicketsHistoryGetUrl"_s, &ApiURL::bookingTicketsHistoryGetUrl},
        {u"loginPostUrl"_s, &ApiURL::loginPostUrl},
        {u"registerPostUrl"_s, &ApiURL::registerPostUrl},
        {u"registerTokenUpdate"_s, &ApiURL::registerTokenUpdate},
        {u"updateLang"_s, &ApiURL::updateLang},
        {u"userProfileInfoGetUrl"_s, &ApiURL::userProfileInfoGetUrl},
        {u"userProfileUpdateUrl"_s, &ApiURL::userProfileUpdateUrl},
        {u"userProfilePicUploadPostUrl"_s, &ApiURL::userProfilePicUploadPostUrl},
        {u"userChangePassPostUrl"_s, &ApiURL::userChangePassPostUrl},
        {u"deleteAccountUrl"_s, &ApiURL::deleteAccountUrl},
        {u"forgetPassPostUrl"_s, &ApiURL::forgetPassPostUrl},
        {u"forgetPassRestPostUrl"_s, &ApiURL::forgetPassRestPostUrl},
        {u"sendMessageToSupport"_s, &ApiURL::sendMessageToSupport},
        {u"reviewGetUrlById"_s, &ApiURL::reviewGetUrlById},
        {u"companyAboutUsGetUrl"_s, &ApiURL::companyAboutUsGetUrl},
        {u"companyPrivacyTypeGetUrl"_s, &ApiURL::companyPrivacyTypeGetUrl},
        {u"companyCookeGetUrl"_s, &ApiURL::companyCookeGetUrl},
        {u"companyTermsGetUrl"_s, &ApiURL::companyTermsGetUrl},
        {u"companyFAQGetUrl"_s, &ApiURL::companyFAQGetUrl},
        {u"companyQuestionGetUrl"_s, &ApiURL::companyQuestionGetUrl},
    };
    return all;
}
