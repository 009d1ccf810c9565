/*
 * Backs the payment-method screen: it joins the tiles, the amount and the state of the shared
 * CheckOutController for the page to bind to. The controller's signals are passed on as the single
 * changed(), after which the page reads its values again. The chosen method lives in the
 * controller, not here; the trip and seat data are only kept until the confirmation dialog needs
 * them. open() is the way in, as it creates the state, pushes the page and keeps the state alive.
 */
#include "PaymentMethodSelectionState.h"

#include "PaymentMethodOptions.h"
#include "common/CtmAlertDialog.h"
#include "common/CtmStrings.h"
#include "common/MoneyText.h"
#include "controllers/booking/BookingController.h"
#include "controllers/online_payment_intregration/CheckOutController.h"
#include "controllers/settings/SettingController.h"
#include "models/JsonRead.h"
#include "platform/ControllerRegistry.h"
#include "platform/Navigator.h"

using namespace Qt::StringLiterals;

// m_amount is read through the member because the parameter has been moved from by then; this
// needs m_controller to be declared before m_amount.
PaymentMethodSelectionState::PaymentMethodSelectionState(std::shared_ptr<CheckOutController> controller,
                                                         QVariantMap trip, QVariantMap seatBookingData,
                                                         QObject *parent)
    : QObject(parent), m_controller(std::move(controller)), m_trip(std::move(trip)),
      m_seatBookingData(std::move(seatBookingData)), m_amount(m_controller->finalTotalAmount())
{
    readTexts();
    // Without a settings controller the texts stay those of the opening. On a language change they
    // are read again before changed(), so that the page does not pick up the old ones.
    if (const auto settings = ControllerRegistry::instance().find<SettingController>()) {
        connect(settings.get(), &SettingController::localeApplied, this, [this] {
            readTexts();
            emit changed();
        });
    }
    connect(m_controller.get(), &CheckOutController::paymentMethodChanged, this, &PaymentMethodSelectionState::changed);
    connect(m_controller.get(), &CheckOutController::isBookingChanged, this, &PaymentMethodSelectionState::changed);
    connect(m_controller.get(), &CheckOutController::isPayingChanged, this, &PaymentMethodSelectionState::changed);
    connect(m_controller.get(), &CheckOutController::updated, this, &PaymentMethodSelectionState::changed);
}

void PaymentMethodSelectionState::readTexts()
{
    m_options = PaymentMethodOptions::options();
    // The amount is the one of the moment the screen opened.
    m_amountText = MoneyText::shown(m_amount);
}

std::shared_ptr<PaymentMethodSelectionState> PaymentMethodSelectionState::open(const QVariantMap &trip,
                                                                               const QVariantMap &seatBookingData)
{
    auto controller = ControllerRegistry::instance().putIfAbsent<CheckOutController>(
        [] { return std::make_shared<CheckOutController>(); });
    auto state = std::make_shared<PaymentMethodSelectionState>(controller, trip, seatBookingData);
    // The route carries only a raw pointer, which owns nothing, so the shared pointer is handed to
    // the navigator as well. That comes after the push, when the new page is the top one.
    Navigator::instance().push(RouteSpec{page(), {{u"pageState"_s, QVariant::fromValue<QObject *>(state.get())}}});
    Navigator::instance().retainForTop(state);
    return state;
}

const QUrl &PaymentMethodSelectionState::page()
{
    static const QUrl url(u"qrc:/qml/pages/payment_method/PaymentMethodSelectionScreen.qml"_s);
    return url;
}

QObject *PaymentMethodSelectionState::controllerObject() const
{
    return m_controller.get();
}

QString PaymentMethodSelectionState::paymentMethod() const
{
    return m_controller->paymentMethod();
}

QString PaymentMethodSelectionState::payButtonLabel() const
{
    return PaymentMethodOptions::paymentButtonLabel(paymentMethod());
}

bool PaymentMethodSelectionState::busy() const
{
    return m_controller->isPaying();
}

QString PaymentMethodSelectionState::holdBadge() const
{
    const auto &booking = m_controller->bookingController();
    // The badge is empty without a booking and once less than a second is left: 1 still shows the
    // time, 0 does not.
    return booking && booking->remainingSeconds() >= 1 ? m_controller->formattedTime() : QString();
}

QString PaymentMethodSelectionState::title() const
{
    return CtmStrings::keyPaymentMethod();
}

QString PaymentMethodSelectionState::heading() const
{
    return CtmStrings::keySelectPaymentMethod();
}

QString PaymentMethodSelectionState::totalLabel() const
{
    return CtmStrings::keySideBarTotalAmmount();
}

QString PaymentMethodSelectionState::loadingText() const
{
    return CtmStrings::loading();
}

void PaymentMethodSelectionState::select(const QString &id)
{
    // Only an id found among the offered options reaches the controller; with any other the
    // current choice stays.
    for (const QVariant &option : std::as_const(m_options)) {
        if (option.toMap().value(u"id"_s).toString() == id) {
            m_controller->setPaymentMethod(id);
            return;
        }
    }
}

void PaymentMethodSelectionState::_handlePaymentSelection()
{
    // A second press while a payment is running is dropped, so it opens no second dialog.
    if (m_controller->isPaying())
        return;
    if (PaymentMethodOptions::continues(paymentMethod())) {
        // The seat data goes first here and the trip second, the reverse of the constructor's
        // order; both are QVariantMap, so the compiler would not notice a swap.
        m_controller->showConfirmationDialog(m_seatBookingData, m_trip);
        return;
    }
    CtmAlertDialog::fieldAlertDialog(CtmStrings::keyComingSoon(), CtmStrings::keyPaymentMethodComingSoon());
}
