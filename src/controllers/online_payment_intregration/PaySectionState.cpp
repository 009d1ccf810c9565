#include "PaySectionState.h"

#include "FlutterWaveRePaymentState.h"
#include "OnlinePaymentController.h"
#include "OnlineRePaymentController.h"
#include "PayLaterConfirmation.h"
#include "StripePayLater.h"
#include "PaypalPayLaterExecution.h"
#include "PaypalRePaymentViewState.h"

#include "common/AppGlobals.h"
#include "common/CtmAlertDialog.h"
#include "common/CtmStrings.h"
#include "common/PaymentsUnderWay.h"
#include "common/RestApiStatus.h"
#include "models/LanguageModel.h"
#include "local_store/DBHelper.h"
#include "platform/ControllerRegistry.h"
#include "platform/DeploymentSettings.h"
#include "platform/MessageHost.h"
#include "platform/Navigator.h"
#include "repository/Repository.h"

#include <QPointer>
#include <QQmlEngine>

using namespace Qt::StringLiterals;

QString PaySectionState::heading() const
{
    return CtmStrings::_getStr(std::nullopt, u"Select Payment Method"_s, u"اختر طريقة الدفع"_s);
}

PaySectionState::PaySectionState(QObject *parent)
    : PaySectionState(ControllerRegistry::instance().putIfAbsent<OnlinePaymentController>(
                          [] { return std::make_shared<OnlinePaymentController>(); }),
                      ControllerRegistry::instance().putIfAbsent<OnlineRePaymentController>(
                          [] { return std::make_shared<OnlineRePaymentController>(); }),
                      parent)
{
}

PaySectionState::PaySectionState(std::shared_ptr<OnlinePaymentController> payments,
                                 std::shared_ptr<OnlineRePaymentController> rePayments, QObject *parent)
    : QObject(parent), m_payments(std::move(payments)), m_rePayments(std::move(rePayments))
{
    connect(m_payments.get(), &OnlinePaymentController::paymentOptionsChanged, this, &PaySectionState::optionsChanged);
    // Either road's payment can be found from the other one.
    StripePayLater::installReader();
    PaypalPayLaterExecution::installReader();
}

PaySectionState::~PaySectionState() = default;

void PaySectionState::setBooking(const QString &bookingId, const QString &paidAmount)
{
    m_bookingId = bookingId;
    m_paidAmount = paidAmount;
}

PayLaterModel PaySectionState::payLaterModel() const
{
    return PayLaterModel::withConfiguredDetail(m_bookingId, m_paidAmount, QString::number(m_selectedId));
}

QString PaySectionState::labelFor(const QString &name)
{
    const auto record = CtmStrings::languageObject();
    const LanguageModel &texts = *record;
    const auto pick = [](const std::optional<QString> &service, const QString &fallback) {
        return service && !service->isEmpty() ? *service : fallback;
    };
    if (name == u"paypal")
        return pick(texts.paypal, u"PayPal"_s);
    if (name == u"paystack")
        return pick(texts.paystack, u"Paystack"_s);
    if (name == u"stripe")
        return pick(texts.stripe, u"Stripe"_s);
    if (name == u"razorpay")
        return pick(texts.razorpay, u"Razorpay"_s);
    if (name == u"flutterwave")
        return pick(texts.flutterwave, u"Flutterwave"_s);
    if (name == u"card")
        return CtmStrings::keyPaymentOptionCreditCard();
    return {};
}

bool PaySectionState::paysIn(const QString &name, const QString &currency)
{
    // The card sheet pays through the service's own card processor, in the
    // booking's currency; each gateway only in the currencies it takes.
    static const QStringList payStack = {u"NGN"_s, u"GHS"_s, u"ZAR"_s, u"KES"_s, u"USD"_s};
    static const QStringList razorPay = {u"INR"_s};
    if (name == u"card" || name == u"stripe")
        return true;
    if (name == u"paypal")
        return payPalCurrencies().contains(currency);
    if (name == u"paystack")
        return payStack.contains(currency);
    if (name == u"razorpay")
        return razorPay.contains(currency);
    if (name == u"flutterwave")
        return FlutterWaveRePaymentState::currencies().contains(currency);
    // A method the app knows nothing of is listed as the service lists it.
    return true;
}

QString PaySectionState::spokenNameFor(const QString &name)
{
    const QString label = labelFor(name);
    if (!label.isEmpty())
        return label;
    if (name == u"card")
        return CtmStrings::keyPaymentOptionCreditCard();
    return name;
}

QVariantList PaySectionState::options() const
{
    QVariantList list;
    const QString currency = AppGlobals::settingsCurrencyCode();
    // "stripe" and "card" both open the one card sheet: it is offered once,
    // as the card a passenger knows it by, when the service lists both.
    bool cardListed = false;
    for (const auto &option : m_payments->paymentOptions())
        cardListed = cardListed || option.name.value_or(QString()) == u"card";
    for (const auto &option : m_payments->paymentOptions()) {
        const QString name = option.name.value_or(QString());
        if (name == u"sslcommerz" || !paysIn(name, currency) || (cardListed && name == u"stripe"))
            continue;
        bool ok = false;
        const int id = option.id.value_or(QString()).trimmed().toInt(&ok);
        list.append(QVariantMap{{u"id"_s, ok ? id : -1}, {u"name"_s, name}, {u"label"_s, labelFor(name)},
                             {u"spokenName"_s, spokenNameFor(name)}});
    }
    return list;
}

bool PaySectionState::noOptions() const
{
    return options().isEmpty();
}

void PaySectionState::setSelectedId(int id)
{
    if (m_selectedId == id)
        return;
    m_selectedId = id;
    emit selectedIdChanged();
}

QString PaySectionState::payArea() const
{
    // The card method pays on the card sheet, whatever number the service
    // gave it.
    for (const auto &option : m_payments->paymentOptions()) {
        if (option.name.value_or(QString()) == u"card" && option.id.value_or(QString()).trimmed().toInt() == m_selectedId
            && m_selectedId != 0)
            return u"stripe"_s;
    }
    return payAreaFor(m_selectedId);
}

QString PaySectionState::payAreaFor(int id)
{
    switch (id) {
    case 1:
        return u"paypal"_s;
    case 2:
        return u"paystack"_s;
    case 3:
        return u"stripe"_s;
    case 4:
        return u"razorpay"_s;
    case 6:
        return u"flutterwave"_s;
    default:
        return u"button"_s;
    }
}

const QStringList &PaySectionState::payPalCurrencies()
{
    static const QStringList codes = {u"AUD"_s, u"BRL"_s, u"CAD"_s, u"CNY"_s, u"CZK"_s, u"DKK"_s, u"EUR"_s, u"USD"_s};
    return codes;
}

QString PaySectionState::noOptionsText() const
{
    return CtmStrings::noOnlinePaymentSystem();
}

QString PaySectionState::makePaymentText() const
{
    return CtmStrings::makePayment();
}

void PaySectionState::makePayment()
{
    CtmAlertDialog::fieldAlertDialog(CtmStrings::alert(), CtmStrings::_getStr(std::nullopt, u"Select payment options"_s, u"اختر وسيلة الدفع"_s));
}

void PaySectionState::showMyDialog()
{
    MessageHost::Dialog dialog;
    dialog.kind = u"information"_s;
    dialog.title = CtmStrings::_getStr(std::nullopt, u"Paypal Alert "_s, u"تنبيه PayPal"_s);
    const QString address = DeploymentSettings::instance().value(u"paypal_currencies_url"_s);
    dialog.message = CtmStrings::_getStr(
                         std::nullopt,
                         u"This currency not supported\n\nThe following currencies are supported by PayPal for use with payments. \n\n "_s,
                         u"هذه العملة غير مدعومة\n\nيقبل PayPal العملات التالية للدفع. \n\n "_s)
                     + address + u' ';
    dialog.buttons = {{CtmStrings::_getStr(std::nullopt, u"Ok"_s, u"حسنًا"_s), {}, true}};
    MessageHost::instance().showDialog(std::move(dialog));
}

void PaySectionState::payPalTapped()
{
    // The booking's own currency: PayPal is asked for the same amount in the
    // same currency, never the amount relabelled in another one. The code,
    // not the label: in Arabic the label is not a code PayPal knows.
    const QString currency = AppGlobals::settingsCurrencyCode();
    if (!payPalCurrencies().contains(currency))
        return showMyDialog();
    const PayLaterModel payment = payLaterModel();
    const auto loading = DBHelper::loadingDialog();
    loading.show();
    // A payment of either road for this booking that may have taken money
    // is read back and reported, never paid a second time (the record
    // outlives this page, its controllers and a restart); the booking
    // service is asked too, so a payment it has recorded (from another
    // device, or one this app no longer remembers) is not made again.
    const QPointer<PaySectionState> self(this);
    PayLaterConfirmation::instance().beforeNewPayment(
        payment,
        [self, payment, currency, loading] {
            if (!self)
                return loading.hide();
            self->createPaypalPayment(payment, currency, loading);
        },
        [loading] { loading.hide(); });
}

void PaySectionState::createPaypalPayment(const PayLaterModel &payment, const QString &currency,
                                          DBHelper::LoadingDialog loading)
{
    auto rePayments = m_rePayments;
    m_rePayments->initPaypal(payment.paidamount(), currency, [rePayments, payment, loading](bool created) {
        loading.hide();
        if (!rePayments->errorMessage().isEmpty()) {
            CtmAlertDialog::apiServerErrorAlertDialog(CtmStrings::_getStr(std::nullopt, u"Payment Issue"_s, u"مشكلة في الدفع"_s), rePayments->errorMessage());
            return;
        }
        // A payment that could not be created has already been explained;
        // its approval page would never load.
        if (!created)
            return;
        // Recorded before the payer can approve it: the booking's payment
        // under way from here, with what PayPal was asked to take.
        PaymentsUnderWay::Payment record;
        record.key = payment.bookingId();
        record.method = u"paypal"_s;
        record.executeUrl = QUrl(rePayments->executeUrl().value_or(QString()));
        record.amount = payment.paidamount();
        record.currency = rePayments->currency();
        record.payMethod = payment.payMethod();
        // Without an execute address it can never be executed, so never take money.
        if (!record.executeUrl.isEmpty())
            PayLaterConfirmation::instance().opened(record);
        auto state = std::make_shared<PaypalRePaymentViewState>(payment);
        QQmlEngine::setObjectOwnership(state.get(), QQmlEngine::CppOwnership);
        Navigator::instance().push({QUrl(u"qrc:/qml/pages/payment_method/PaypalRePaymentView.qml"_s),
                                    {{u"state"_s, QVariant::fromValue(static_cast<QObject *>(state.get()))}},
                                    {state}});
    });
}

void PaySectionState::payStackTapped()
{
    Navigator::instance().pushNamed(u"/paypal"_s);
}

void PaySectionState::razorPayTapped()
{
    CtmAlertDialog::fieldAlertDialog(CtmStrings::keyComingSoon(), CtmStrings::keyPaymentMethodComingSoon());
}

void PaySectionState::flutterWaveTapped()
{
    const auto loading = DBHelper::loadingDialog();
    loading.show();
    m_payments->onlinePaymentFlutterWaveCTRSecretKey([loading](bool taken) {
        loading.hide();
        if (!taken)
            return;
        auto state = std::make_shared<FlutterWaveRePaymentState>();
        QQmlEngine::setObjectOwnership(state.get(), QQmlEngine::CppOwnership);
        Navigator::instance().push({QUrl(u"qrc:/qml/pages/payment_method/FlutterWaveRePayment.qml"_s),
                                    {{u"state"_s, QVariant::fromValue(static_cast<QObject *>(state.get()))}},
                                    {state}});
    });
}
