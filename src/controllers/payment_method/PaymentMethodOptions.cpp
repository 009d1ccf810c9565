/*
 * Builds the list of payment tiles and holds the one rule on which of them lead to the booking.
 * Both the "continues" entry of a tile and the pay button's label come from continues(), so a
 * method is switched on in one place.
 */
#include "PaymentMethodOptions.h"

#include "common/CtmStrings.h"
#include "models/LanguageModel.h"

#include <QVariantMap>

using namespace Qt::StringLiterals;

namespace {

QString optionOrDefault(const std::optional<QString> &text, const QString &fallback)
{
    // Only a missing text takes the fallback; a text that is present but empty is kept as it is.
    return text ? *text : fallback;
}

QVariantMap option(const QString &id, const QString &title, const QString &icon, const QString &image = {},
                   const QString &subtitle = {})
{
    return {{u"id"_s, id},       {u"title"_s, title},
            {u"subtitle"_s, subtitle}, {u"icon"_s, icon},
            {u"image"_s, image}, {u"continues"_s, PaymentMethodOptions::continues(id)}};
}

} // namespace

QVariantList PaymentMethodOptions::options()
{
    const auto texts = CtmStrings::languageObject();
    // The list order is the screen order. An entry gives an icon or an image and leaves the other
    // empty, as the PayPal one does.
    return {
        option(u"mobile_wallet"_s, optionOrDefault(texts->keyPaymentOptionMobileWallet, u"mobile wallet"_s),
               u"account_balance_wallet"_s),
        option(u"card"_s, CtmStrings::keyPaymentOptionCreditCard(), u"credit_card"_s, {}, CtmStrings::keyAddNewCard()),
        option(u"operator_wallet"_s, optionOrDefault(texts->keyPaymentOptionOperatorWallet, u"Operator wallet"_s),
               u"directions_bus"_s),
        option(u"apple_pay"_s, optionOrDefault(texts->keyPaymentOptionApplePay, u"Apple Pay"_s), u"phone_iphone"_s),
        option(u"google_pay"_s, optionOrDefault(texts->keyPaymentOptionGooglePay, u"Google Pay"_s), u"android"_s),
        option(u"paypal"_s, CtmStrings::keyPaymentOptionPaypalLabel(), {}, u"qrc:/assets/images/paypal.png"_s),
    };
}

bool PaymentMethodOptions::continues(const QString &id)
{
    // The match is exact, so an empty or unknown id counts as a method that does not continue.
    return id == u"card" || id == u"mobile_wallet";
}

QString PaymentMethodOptions::paymentButtonLabel(const QString &id)
{
    return continues(id) ? CtmStrings::makePayment() : CtmStrings::keyContinue();
}
