// The paying road of the check-out controller: seat check, payment session,
// the gateway's call and its judging, the success page once the paid order
// is booked, release of held seats. The payment's record and the
// confirmation of a paid order are CheckOutConfirmation's.

#include "CheckOutController.h"

#include "CheckoutRecords.h"
#include "CheckoutReplies.h"
#include "PhoneInputDialogState.h"
#include "common/ApiURL.h"
#include "common/CtmAlertDialog.h"
#include "common/CtmColors.h"
#include "common/CtmStrings.h"
#include "models/LanguageModel.h"
#include "common/FirstLegStore.h"
#include "common/PaymentsUnderWay.h"
#include "common/RestApiStatus.h"
#include "common/UserPreferences.h"
#include "controllers/booking/BookingController.h"
#include "controllers/booking/BookingFlowHelper.h"
#include "controllers/booking/FindTicketController.h"
#include "controllers/profile/ProfileController.h"
#include "models/BookingHistoryModel.h"
#include "models/JsonRead.h"
#include "platform/Clock.h"
#include "platform/ControllerRegistry.h"
#include "platform/DebugLog.h"
#include "platform/DeploymentSettings.h"
#include "platform/MessageHost.h"
#include "platform/Navigator.h"
#include "platform/Platform.h"
#include "platform/PreferencesStore.h"
#include "repository/Repository.h"
#include "services/CardGatewayClient.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QPointer>

using namespace Qt::StringLiterals;

namespace {
using Json = nlohmann::ordered_json;
using Replies = CheckoutReplies;

void errorSnack(const QString &title, const QString &message)
{
    CtmAlertDialog::apiServerErrorAlertDialog(title, message);
}

Json jsonOf(const QVariantMap &map)
{
    return JsonRead::parse(QJsonDocument::fromVariant(map).toJson(QJsonDocument::Compact).toStdString());
}

const QUrl &phoneDialogContent()
{
    static const QUrl url(u"qrc:/qml/pages/check_out/PhoneInputDialog.qml"_s);
    return url;
}
} // namespace

// --- Confirmation dialog and seat check -------------------------------------------------------

void CheckOutController::showConfirmationDialog(const QVariantMap &seatBookingData, const QVariantMap &trip)
{
    std::optional<FindTicketListModel> model;
    try {
        model = FindTicketListModel::fromJson(jsonOf(trip));
    } catch (const std::exception &error) {
        debugPrint(u"[Checkout] Trip record not readable: "_s + QString::fromStdString(JsonRead::reason(error)));
    }
    if (!model) {
        errorSnack(CtmAlertDialog::serverErrorTitle(), CtmStrings::_getStr(std::nullopt, u"Trip information is missing. Please search and select a trip again."_s, u"بيانات الرحلة ناقصة. يرجى البحث عن رحلة واختيارها مرة أخرى."_s));
        return;
    }
    Json handOff;
    try {
        handOff = jsonOf(seatBookingData);
    } catch (const std::exception &) {
        handOff = Json::object();
    }
    showConfirmationDialog(handOff, *model);
}

void CheckOutController::showConfirmationDialog(const Json &seatBookingData, const FindTicketListModel &trip)
{
    CtmAlertDialog::ConfirmationOptions options;
    options.cancelText = CtmStrings::keyConfirmBookingNegativeButton();
    options.confirmBtnColor = CtmColors::primaryColor();
    const QPointer<CheckOutController> self(this);
    CtmAlertDialog::showConfirmationDialog(
        CtmStrings::keyConfirmBooking(), CtmStrings::keyConfirmBookingMessage(),
        CtmStrings::keyConfirmBookingPositiveButton(),
        [self, seatBookingData, trip] {
            if (self)
                self->bookingProcess(seatBookingData, trip);
        },
        std::move(options));
}

int CheckOutController::s_paymentsUnderWay = 0;

void CheckOutController::updatePaying()
{
    const bool paying = m_isBooking || m_gatewayCallOpen || m_isConfirmingPayment || m_confirmation.hasPaidOrder();
    if (paying == m_paying)
        return;
    m_paying = paying;
    s_paymentsUnderWay += paying ? 1 : -1;
    ControllerRegistry::instance().holdBeyondPages(this, paying);
    emit isPayingChanged();
}

void CheckOutController::setGatewayCallOpen(bool open)
{
    m_gatewayCallOpen = open;
    updatePaying();
}

bool CheckOutController::refuseWhilePaying()
{
    if (m_isBooking)
        return true; // a second tap on the same start
    if (m_gatewayCallOpen || m_isConfirmingPayment) {
        errorSnack(CtmStrings::_getStr(std::nullopt, u"Payment Pending"_s, u"الدفع قيد الانتظار"_s), CtmStrings::keyPaymentInProgress());
        return true;
    }
    if (m_confirmation.hasPaidOrder()) {
        // Paid already: confirm that payment, never open a second one.
        paymentSuccessAPI();
        return true;
    }
    return false;
}

void CheckOutController::bookingProcess(const Json &seatBookingData, const FindTicketListModel &trip)
{
    if (refuseWhilePaying())
        return;
    const QString seatsKey = PaymentsUnderWay::seatsKey(
        trip.effectiveSubtripId().value_or(QString()), journeyDateFor(trip), m_booking->selectedSeats());
    // Another payment for the same seats (an earlier check-out, a run of the
    // app before a restart) may still take money: no second one meanwhile.
    // Only the signed-in passenger's payment counts here: another's is held
    // (and refused) by the service itself.
    if (const auto underWay = PaymentsUnderWay::instance().find(seatsKey);
        underWay && (underWay->passengerId.isEmpty() || underWay->passengerId == CheckOutConfirmation::signedInPassenger())) {
        const QPointer<CheckOutController> self(this);
        return m_confirmation.showUnderWay(*underWay, m_paymentPlugin, [self, seatBookingData, trip] {
            if (self)
                self->bookingProcess(seatBookingData, trip);
        });
    }
    m_confirmation.setSeatsKey(seatsKey);
    // This check-out's ticket is not known yet: the success page must never
    // offer an older one.
    m_booking->setLastBooking(std::nullopt);
    setIsBooking(true);
    // Until the payment session has answered, the hold's time-out waits:
    // an answer after a release must never open the gateway's page.
    m_sessionRequestOpen = true;
    _showBlockingLoader(CtmStrings::loading());

    const QString subtrip = trip.effectiveSubtripId().value_or(QString()).trimmed();
    if (subtrip.isEmpty()) {
        failBooking(CtmStrings::_getStr(std::nullopt, u"Trip information is missing. Please search and select a trip again."_s, u"بيانات الرحلة ناقصة. يرجى البحث عن رحلة واختيارها مرة أخرى."_s));
        return;
    }
    const Json seats = seatBookingData.is_object() ? seatBookingData.value("seatnumbers", Json()) : Json();
    const HeldSeats leg{subtrip, journeyDateFor(trip), CheckoutRecords::seatNames(seats)};
    const QPointer<CheckOutController> self(this);
    if (!(m_isReturnTrip && m_isSecondLeg)) {
        return checkSeatsThen(leg, m_roadEntryId, [self, trip, leg] {
            self->m_held = leg;
            self->slotBookingProcess(trip);
        });
    }
    // The way back's Confirm checks both legs' seats: a seat lost on either
    // takes the passenger to that leg's map.
    std::optional<HeldSeats> outbound;
    if (m_savedFirstLeg && m_savedFirstLeg->is_object()) {
        outbound = HeldSeats{Replies::textAt(*m_savedFirstLeg, "subtrip_id"),
                             Replies::textAt(*m_savedFirstLeg, "journeyDate"),
                             Replies::textAt(*m_savedFirstLeg, "seatnumbers")};
        if (outbound->subtripId.isEmpty() || outbound->seatNames.isEmpty())
            outbound.reset();
    }
    checkSeatsThen(leg, m_roadEntryId, [self, trip, leg, outbound] {
        self->m_held = leg;
        if (!outbound)
            return self->slotBookingProcess(trip);
        self->checkSeatsThen(*outbound, self->m_outboundRoadEntryId, [self, trip] { self->slotBookingProcess(trip); });
    });
}

void CheckOutController::checkSeatsThen(const HeldSeats &leg, int seatMapEntry, std::function<void()> then)
{
    const QPointer<CheckOutController> self(this);
    Repository::getPublicIp(this, [self, leg, seatMapEntry, then](const QString &ip) {
        if (!self)
            return;
        const Json check =
            CheckoutRecords::seatCheck(leg.subtripId, CheckoutRecords::ticketToken(ip), leg.seatNames, leg.journeyDate);
        Repository::bookingProceed(check, self, [self, seatMapEntry, then](HttpResult result) {
            if (!self)
                return;
            QString failure;
            const auto reply = Replies::decoded(result, u"tickets/checkseats/client"_s, failure);
            if (!reply)
                return self->failBooking(failure);
            if (self->failOnLostSeats(result, *reply, seatMapEntry))
                return;
            if (!Replies::statusIsSuccess(*reply))
                return self->failBooking(CheckoutRecords::apiErrorMessage(*reply));
            if (!Replies::responseIs200(*reply)) {
                self->setIsBooking(false);
                self->_closeBlockingLoaderIfOpen();
                return self->onSessionAnswered();
            }
            then();
        });
    });
}

void CheckOutController::failBooking(const QString &message)
{
    setIsBooking(false);
    _closeBlockingLoaderIfOpen();
    errorSnack(CtmAlertDialog::serverErrorTitle(), message);
    onSessionAnswered();
}

bool CheckOutController::failOnLostSeats(const HttpResult &result, const Json &reply, int seatMapEntry)
{
    // 409 is the service's word for a seat another passenger holds or has
    // booked; its message names the seat.
    if (!result || result->statusCode != 409)
        return false;
    setIsBooking(false);
    _closeBlockingLoaderIfOpen();
    errorSnack(CtmStrings::keySeatNoLongerAvailable(), CheckoutRecords::apiErrorMessage(reply));
    onSessionAnswered();
    backToSeatMap(seatMapEntry < 0 ? m_roadEntryId : seatMapEntry);
    return true;
}

void CheckOutController::backToSeatMap(int road)
{
    if (road >= 0 && Navigator::instance().entry(road))
        Navigator::instance().popUntil([road](const Navigator::Entry &entry) { return entry.id == road; });
    emit seatsLost();
}

void CheckOutController::holdSeatsForTrip(const FindTicketListModel &trip, const Json &seatBookingData, HeldDone done)
{
    const QString subtrip = trip.effectiveSubtripId().value_or(QString()).trimmed();
    if (subtrip.isEmpty()) {
        if (done)
            done(false);
        return;
    }
    const Json seats = seatBookingData.is_object() ? seatBookingData.value("seatnumbers", Json()) : Json();
    const QString seatNames = CheckoutRecords::seatNames(seats);
    const QString journeyDate = journeyDateFor(trip);
    const HeldSeats heldSeats{subtrip, journeyDate, seatNames};
    const QPointer<CheckOutController> self(this);
    Repository::getPublicIp(this, [self, subtrip, seatNames, journeyDate, heldSeats, done](const QString &ip) {
        if (!self)
            return;
        const Json check = CheckoutRecords::seatCheck(subtrip, CheckoutRecords::ticketToken(ip), seatNames, journeyDate);
        Repository::bookingProceed(check, self, [self, heldSeats, done](HttpResult result) {
            if (!self)
                return;
            QString failure;
            const auto reply = Replies::decoded(result, u"tickets/checkseats/client"_s, failure);
            bool held = false;
            if (!reply) {
                errorSnack(CtmAlertDialog::serverErrorTitle(), failure);
            } else if (Replies::statusIsSuccess(*reply) && Replies::responseIs200(*reply)) {
                self->m_booking->startSessionTimer();
                self->m_held = heldSeats;
                held = true;
            } else {
                errorSnack(result->statusCode == 409 ? CtmStrings::keySeatNoLongerAvailable()
                                                     : CtmAlertDialog::serverErrorTitle(),
                           CheckoutRecords::apiErrorMessage(*reply));
            }
            if (done)
                done(held);
            // Taken by another passenger: back to the seat page and its map afresh.
            if (!held && reply && result->statusCode == 409)
                self->backToSeatMap(self->m_roadEntryId);
        });
    });
}

// --- Payment session ---------------------------------------------------------------------------

CheckoutLeg CheckOutController::currentLeg(const FindTicketListModel &trip) const
{
    CheckoutLeg leg;
    leg.trip = trip;
    leg.profile = checkoutProfile();
    leg.passengers = m_booking->passengers();
    leg.boardingStandId = m_boardingStandId;
    leg.droppingStandId = m_droppingStandId;
    leg.seatCount = m_seatCount;
    leg.selectedSeats = m_booking->getSelectedSeatsString();
    leg.subtotal = m_subtotal;
    leg.vat = m_vat;
    leg.grandTotal = m_grandTotal;
    leg.finalTotal = finalTotalAmount();
    if (!m_isReturnTrip && !m_savedFirstLeg)
        leg.offerDiscount = appliedOfferDiscount();
    leg.offerCode = appliedOfferCode();
    leg.journeyDate = journeyDateFor(trip);
    const QDate today = Platform::clock().now().date();
    leg.returnJourneyDate = CheckoutRecords::resolveReturnJourneyDate(
        m_savedFirstLeg, trip, m_findTicket ? m_findTicket->returnDate() : QDateTime(), m_booking->journeyDate(), today);
    return leg;
}

QString CheckOutController::journeyDateFor(const FindTicketListModel &trip) const
{
    return CheckoutRecords::resolveJourneyDate(trip, m_findTicket ? m_findTicket->departDate() : QDateTime(),
                                               m_booking->journeyDate(), Platform::clock().now().date());
}

void CheckOutController::slotBookingProcess(const FindTicketListModel &trip)
{
    m_sessionRequestOpen = true;
    const QPointer<CheckOutController> self(this);
    FirstLegStore::load([self, trip](std::optional<Json> firstLeg) {
        if (!self)
            return;
        const bool returnLeg = self->m_isReturnTrip && self->m_isSecondLeg;
        if (returnLeg && !firstLeg) {
            return self->failBooking(CtmStrings::_getStr(std::nullopt, u"Outbound trip details are missing. Please start round trip booking again."_s, u"تفاصيل رحلة الذهاب ناقصة. يرجى بدء حجز الذهاب والعودة من جديد."_s));
        }
        // A fresh ticket token for every record that carries one: the return
        // leg's record carries two.
        auto send = [self, trip, firstLeg, returnLeg](const QString &ip, const QString &returnIp) {
            if (!self)
                return;
            const CheckoutLeg leg = self->currentLeg(trip);
            const QString token = CheckoutRecords::ticketToken(ip);
            Json record;
            if (returnLeg) {
                record = CheckoutRecords::roundTripBooking(*firstLeg, leg, token, CheckoutRecords::ticketToken(returnIp));
            } else if (firstLeg) {
                // A first leg stored for this search is sent as it was stored.
                record = CheckoutRecords::normalised(*firstLeg);
                if (Replies::textAt(record, "ticket_token").isEmpty())
                    record["ticket_token"] = token.toStdString();
            } else {
                record = CheckoutRecords::normalised(CheckoutRecords::oneWayBooking(leg, token));
            }
            self->sendBookingRecord(std::move(record), returnLeg);
        };
        Repository::getPublicIp(self, [self, send, returnLeg](const QString &ip) {
            if (!self)
                return;
            if (!returnLeg)
                return send(ip, QString());
            Repository::getPublicIp(self, [send, ip](const QString &returnIp) { send(ip, returnIp); });
        });
    });
}

void CheckOutController::sendBookingRecord(Json record, bool roundTrip)
{
    const QPointer<CheckOutController> self(this);
    Repository::proceedToSlotBooking(record, roundTrip, this, [self, record](HttpResult result) {
        if (!self)
            return;
        QString failure;
        const auto reply = Replies::decoded(result, u"tickets/payment-process"_s, failure);
        if (!reply)
            return self->failBooking(failure);
        if (result->statusCode == 409 && reply->is_object()
            && Replies::textAt(reply->value("data", Json()), "reason") == u"payment_waiting"_s) {
            // Paid already (on another device, perhaps): the seats are not
            // lost, and no error is shown over a payment taken.
            self->setIsBooking(false);
            self->_closeBlockingLoaderIfOpen();
            CtmAlertDialog::successAlertDialog(CtmStrings::keyPaymentReceivedTitle(),
                                               CheckoutRecords::apiErrorMessage(*reply));
            return self->onSessionAnswered();
        }
        if (self->failOnLostSeats(result, *reply, -1))
            return;
        const auto session = RestApiStatus::isSuccessEnvelope(*reply)
                                 ? CheckoutRecords::sessionIdOf((*reply)["data"])
                                 : std::nullopt;
        // Without a session id there is nothing the gateway could be paid for.
        if (!session || session->isEmpty()) {
            self->setIsBooking(false);
            self->_closeBlockingLoaderIfOpen();
            errorSnack(CtmAlertDialog::serverErrorTitle(), CheckoutRecords::apiErrorMessage(*reply));
            return self->onSessionAnswered();
        }
        // The session holds the seats afresh: a time-out that came while it
        // was asked for is over, and the count starts again.
        self->m_timeoutHeldBack = false;
        self->onSessionAnswered();
        self->m_booking->startSessionTimer();
        self->setSessionId(*session);
        self->m_bookingRecord = record;
        // Still busy (isBooking) until the gateway's call is open: a tap in
        // between must not start a second one.
        self->openPaymentScreen();
    });
}

void CheckOutController::onSessionAnswered()
{
    m_sessionRequestOpen = false;
    // Refused or lost: a hold that ran out meanwhile acts now, and no
    // gateway page opens for seats already released.
    if (std::exchange(m_timeoutHeldBack, false))
        onHoldRanOut();
}

// --- The gateway's call ------------------------------------------------------------------------

double CheckOutController::chargedAmount() const
{
    return m_bookingRecord ? double(CheckoutRecords::chargeAmount(*m_bookingRecord)) : 0.0;
}

void CheckOutController::setGatewayWaitMs(int cardMs, int walletMs)
{
    m_cardWaitMs = cardMs;
    m_walletWaitMs = walletMs;
}

CheckoutProfile CheckOutController::checkoutProfile() const
{
    if (!m_profile)
        return {};
    const ProfileInfoModel &info = m_profile->profileInfo();
    return {info.user_id, info.login_email, info.login_mobile, info.first_name, info.last_name};
}

Json CheckOutController::gatewayOptions(bool arabic) const
{
    const CheckoutProfile profile = checkoutProfile();
    auto &settings = DeploymentSettings::instance();
    QString email = profile.loginEmail.value_or(QString()).trimmed();
    if (email.isEmpty())
        email = settings.value(u"gateway_customer_email"_s);
    return {{"amount", chargedAmount()},
            {"currency", "EGP"},
            {"callbackUrl", (ApiURL::baseApiUrl() + u"tickets/payment-sucess"_s).toStdString()},
            {"returnUrl", settings.value(u"gateway_return_url"_s).toStdString()},
            {"customerEmail", email.toStdString()},
            {"language", arabic ? "ar-EG" : "en"},
            {"appearance", {{"primaryColor", CtmColors::primaryColor().name().toStdString()}}},
            {"merchantReferenceId", CheckoutRecords::merchantReference(m_sessionId).toStdString()}};
}

void CheckOutController::openPaymentScreen()
{
    if (m_subtotal <= 0.0) {
        setIsBooking(false);
        _closeBlockingLoaderIfOpen();
        _onPaymentFailed(CtmStrings::_getStr(std::nullopt, u"Total price must be greater than 0."_s, u"يجب أن يكون السعر الإجمالي أكبر من صفر."_s));
        return;
    }
    if (m_paymentMethod == u"mobile_wallet"_s) {
        openMeezaQRPayment();
        return;
    }
    _closeBlockingLoaderIfOpen();
    const QPointer<CheckOutController> self(this);
    UserPreferences().getLanguageCode([self](std::optional<QString> code, QString) {
        if (!self)
            return;
        const Json options = self->gatewayOptions(code.value_or(QString()) == u"ar"_s);
        self->_showBlockingLoader();
        self->startGatewayCall(false, options);
    });
}

void CheckOutController::openMeezaQRPayment()
{
    if (m_subtotal <= 0.0) {
        setIsBooking(false);
        _closeBlockingLoaderIfOpen();
        _onPaymentFailed(CtmStrings::_getStr(std::nullopt, u"Total price must be greater than 0."_s, u"يجب أن يكون السعر الإجمالي أكبر من صفر."_s));
        return;
    }
    _closeBlockingLoaderIfOpen();
    const CheckoutProfile profile = checkoutProfile();
    const QPointer<CheckOutController> self(this);
    _showPhoneInputDialog(profile.loginMobile.value_or(QString()), [self, profile](std::optional<QString> phone) {
        if (!self)
            return;
        if (!phone)
            return self->setIsBooking(false);
        UserPreferences().getLanguageCode([self, profile, phone](std::optional<QString> code, QString) {
            if (!self)
                return;
            Json options = self->gatewayOptions(code.value_or(QString()) == u"ar"_s);
            options["firstName"] = profile.firstName.value_or(QString()).toStdString();
            options["lastName"] = profile.lastName.value_or(QString()).toStdString();
            options["paymentMethod"] = "MeezaQR";
            options["merchantName"] =
                DeploymentSettings::instance().value(u"stripe_merchant_display_name"_s).toStdString();
            // The wallet page's texts: the service's, else the app's own in the app language.
            const auto texts = CtmStrings::languageObject();
            const auto qr = [](const std::optional<QString> &given, QString (*english)(), const QString &arabic) {
                return CtmStrings::_getStr(given, english(), arabic).toStdString();
            };
            options["qrSettings"] = {
                {"phone", phone->toStdString()},
                {"title", qr(texts->keyMeezaQRTitle, &CtmStrings::meezaQRTitle, u"الدفع عبر ميزة QR"_s)},
                {"loadingTitle", qr(texts->keyMeezaQRLoadingTitle, &CtmStrings::meezaQRLoadingTitle,
                                    u"في انتظارك"_s)},
                {"scanToFinish", qr(texts->keyMeezaQRScanToFinish, &CtmStrings::meezaQRScanToFinish,
                                    u"يرجى مسح رمز QR من تطبيق محفظتك على الهاتف لإتمام العملية."_s)},
                {"doNotClose", qr(texts->keyMeezaQRDoNotClose, &CtmStrings::meezaQRDoNotClose,
                                  u"لا تغلق هذه الصفحة"_s)},
                {"noNotificationReceived", qr(texts->keyMeezaQRNoNotificationReceived,
                                              &CtmStrings::meezaQRNoNotificationReceived,
                                              u"لم يصلك إشعار؟"_s)},
                {"scanToInitiate", qr(texts->keyMeezaQRScanToInitiate, &CtmStrings::meezaQRScanToInitiate,
                                      u"امسح للدفع"_s)}};
            self->_showBlockingLoader();
            self->startGatewayCall(true, options);
        });
    });
}

void CheckOutController::startGatewayCall(bool wallet, const Json &options)
{
    if (m_gatewayCallOpen) {
        // Never laid over an open call: its answer may be a payment.
        setIsBooking(false);
        _closeBlockingLoaderIfOpen();
        errorSnack(CtmStrings::_getStr(std::nullopt, u"Payment Pending"_s, u"الدفع قيد الانتظار"_s), CtmStrings::keyPaymentInProgress());
        return;
    }
    if (!m_paymentPlugin) {
        setIsBooking(false);
        _closeBlockingLoaderIfOpen();
        _onPaymentFailed(CtmStrings::_getStr(std::nullopt, u"Null response from payment gateway."_s, u"لم يصل أي رد من بوابة الدفع."_s));
        return;
    }
    const quint64 call = ++m_gatewayCallSeq;
    setGatewayCallOpen(true);
    setIsBooking(false);
    m_gatewayTimedOut = false;
    m_gatewayTopBefore = Navigator::instance().topEntryId();
    m_gatewayWait.start(wallet ? m_walletWaitMs : m_cardWaitMs);
    const PaidOrder order{
        m_sessionId, Json(), chargedAmount(),
        Platform::preferences().getString(QString::fromLatin1(UserPreferences::userIdKey)).value_or(QString())};
    m_confirmation.recordOpened(wallet ? u"wallet"_s : u"card"_s, m_sessionId);
    const QPointer<CheckOutController> self(this);
    auto done = [self, call, order](CardGatewayOutcome outcome) {
        if (self)
            self->onGatewayAnswer(call, order, std::move(outcome));
    };
    // The client (and the page it opens) stays alive until it answers.
    const auto client = m_paymentPlugin;
    // The record lasts as long as the order's gateway session and names the
    // order, so a restart can read it back.
    disconnect(m_orderOpened);
    m_orderOpened = connect(client.get(), &CardGatewayClient::orderOpened, this,
                            [this, call](const QString &orderId, const QDateTime &ends) {
                                if (call == m_gatewayCallSeq)
                                    m_confirmation.recordOrder(orderId, ends);
                            });
    if (wallet)
        client->startWalletQr(options, std::move(done));
    else
        client->startCardCheckout(options, std::move(done));
}

void CheckOutController::onGatewayWaitOver()
{
    if (!m_gatewayCallOpen || m_gatewayTimedOut)
        return;
    // The passenger is told; the call stays open, and its answer, whenever it
    // comes, is still judged (a payment made late is confirmed, not lost).
    m_gatewayTimedOut = true;
    _closeBlockingLoaderIfOpen();
    // Its road is gone: the page's own watch ends the call, and nothing is
    // said over whatever page (or passenger) is up now.
    if (m_roadLeftWhilePaying)
        return;
    _onPaymentFailed(CtmStrings::_getStr(std::nullopt, u"Payment timed out. Please try again."_s, u"انتهت مهلة الدفع. يرجى المحاولة مرة أخرى."_s));
}

void CheckOutController::onGatewayAnswer(quint64 call, PaidOrder order, CardGatewayOutcome outcome)
{
    if (call != m_gatewayCallSeq || !m_gatewayCallOpen)
        return;
    m_gatewayCallOpen = false;
    m_gatewayWait.stop();
    const bool late = std::exchange(m_gatewayTimedOut, false);
    _closeBlockingLoaderIfOpen();

    if (outcome.error == CardGatewayOutcome::ErrorKind::Unsettled) {
        m_confirmation.recordState(u"unknown"_s);
        // Perhaps paid: the gateway tells the service of a paid order, which
        // books it. Neither failed nor cancelled, and the seats are not
        // released from here.
        debugPrint(u"[Checkout] The gateway did not say how order %1 stands"_s.arg(outcome.code));
        endCheckoutRoad();
        errorSnack(CtmStrings::keyPaymentBeingCheckedTitle(), CtmStrings::keyPaymentBeingChecked());
        return afterGatewayCall();
    }
    if (outcome.error == CardGatewayOutcome::ErrorKind::Left) {
        // Its road was replaced (Support, a sign-out, a notification) and the
        // order had not settled: the gateway's notice or the service's sweep
        // books or refunds it. Nothing is said here: whoever is on screen now
        // may not be the passenger who paid. The record keeps its order, so
        // a new payment for the seats reads it back first.
        debugPrint(u"[Checkout] Order %1 left to the service: its page left its road"_s.arg(outcome.code));
        endCheckoutRoad();
        return afterGatewayCall();
    }
    if (outcome.failed()) {
        // Refused before the gateway took anything.
        m_confirmation.forgetRecord();
        if (outcome.code == u"SessionEnded"_s)
            errorSnack(CtmStrings::keyPaymentReplacedTitle(), CtmStrings::keyPaymentSessionEnded());
        else if (!late)
            _onPaymentFailed(gatewayErrorText(outcome));
        return afterGatewayCall();
    }
    if (!outcome.reply) {
        m_confirmation.forgetRecord();
        if (!late)
            _onPaymentFailed(CtmStrings::_getStr(std::nullopt, u"Null response from payment gateway."_s, u"لم يصل أي رد من بوابة الدفع."_s));
        return afterGatewayCall();
    }
    const Json &reply = *outcome.reply;
    const QString message = Replies::textAt(reply, "responseMessage");
    const auto orElse = [&message](const QString &fallback) { return message.isEmpty() ? fallback : message; };
    switch (CheckoutRecords::paymentState(reply)) {
    case PaymentState::success:
        m_confirmation.recordState(u"paid"_s);
        order.gatewayReply = reply;
        m_confirmation.paid(std::move(order));
        updatePaying();
        paymentSuccessAPI();
        return;
    case PaymentState::failed:
        _onPaymentFailed(orElse(CtmStrings::_getStr(std::nullopt, u"Payment failed."_s, u"فشل الدفع."_s)));
        break;
    case PaymentState::cancelled: {
        // Said as it happened: only a cancel on this device is the passenger's own.
        const QString reason = Replies::textAt(reply, "cancelReason");
        if (reason == u"replaced"_s) {
            errorSnack(CtmStrings::keyPaymentReplacedTitle(), CtmStrings::keyPaymentReplaced());
            break;
        }
        if (reason == u"released"_s) {
            errorSnack(CtmStrings::keyPaymentReleasedTitle(), CtmStrings::keyPaymentReleased());
            break;
        }
        if (reason == u"elsewhere"_s) {
            errorSnack(CtmStrings::_getStr(std::nullopt, u"Payment Cancelled"_s, u"تم إلغاء الدفع"_s),
                       CtmStrings::keyPaymentCancelledElsewhere());
            break;
        }
        errorSnack(CtmStrings::_getStr(std::nullopt, u"Payment Cancelled"_s, u"تم إلغاء الدفع"_s), orElse(CtmStrings::_getStr(std::nullopt, u"You cancelled the payment."_s, u"لقد ألغيت الدفع."_s)));
        break;
    }
    case PaymentState::pending:
        errorSnack(CtmStrings::_getStr(std::nullopt, u"Payment Pending"_s, u"الدفع قيد الانتظار"_s),
                   orElse(CtmStrings::_getStr(std::nullopt, u"Your payment is pending confirmation. Please check again in a while."_s, u"دفعتك بانتظار التأكيد. يرجى التحقق مرة أخرى بعد قليل."_s)));
        break;
    case PaymentState::unknown:
        errorSnack(CtmStrings::_getStr(std::nullopt, u"Payment Status Unknown"_s, u"حالة الدفع غير معروفة"_s),
                   orElse(CtmStrings::_getStr(std::nullopt, u"We couldn't determine the status of your payment. Please contact support."_s, u"تعذر معرفة حالة دفعتك. يرجى التواصل مع الدعم."_s)));
        break;
    }
    // The gateway has said this order took nothing.
    m_confirmation.forgetRecord();
    afterGatewayCall();
}

QString CheckOutController::gatewayErrorText(const CardGatewayOutcome &outcome)
{
    switch (outcome.error) {
    case CardGatewayOutcome::ErrorKind::Platform:
        return CtmStrings::_getStr(std::nullopt, u"Payment failed: "_s, u"فشل الدفع: "_s) + (outcome.message.isEmpty() ? outcome.code : outcome.message);
    case CardGatewayOutcome::ErrorKind::Socket:
        return CtmStrings::_getStr(std::nullopt, u"No internet connection. Please try again."_s, u"لا يوجد اتصال بالإنترنت. يرجى المحاولة مرة أخرى."_s);
    case CardGatewayOutcome::ErrorKind::Unsettled:
    case CardGatewayOutcome::ErrorKind::Left:
        return CtmStrings::keyPaymentBeingChecked();
    case CardGatewayOutcome::ErrorKind::Other:
    case CardGatewayOutcome::ErrorKind::None:
        break;
    }
    return outcome.message.isEmpty() ? outcome.code : outcome.message;
}

void CheckOutController::afterGatewayCall()
{
    updatePaying();
    // A hold that ran out while the gateway worked acts now.
    if (std::exchange(m_timeoutHeldBack, false))
        onHoldRanOut();
}

void CheckOutController::_onPaymentFailed(const QString &message)
{
    errorSnack(u"Payment Failed"_s, message);
}

// --- Wallet number -----------------------------------------------------------------------------

void CheckOutController::_showPhoneInputDialog(const QString &initialPhone, PhoneDone done)
{
    auto state = std::make_shared<PhoneInputDialogState>();
    state->setArabic(QLocale().language() == QLocale::Arabic);
    state->setInitialPhone(initialPhone);
    state->setTyped(initialPhone);
    auto answered = std::make_shared<bool>(false);
    auto entry = std::make_shared<int>(-1);
    auto answer = [done, answered](std::optional<QString> phone) {
        if (std::exchange(*answered, true))
            return;
        if (done)
            done(std::move(phone));
    };

    CtmAlertDialog::Button cancel;
    cancel.label = state->cancelText();
    cancel.style = CtmAlertDialog::Button::Style::Outlined;
    cancel.color = QColor(0xFF9E9E9E);
    cancel.textColor = QColor(0xFF616161);
    cancel.action = [answer] { answer(std::nullopt); };

    CtmAlertDialog::Button proceed;
    proceed.label = state->continueText();
    proceed.color = CtmColors::primaryColor();
    proceed.closesDialog = false;
    proceed.action = [state, answer, entry] {
        if (!state->submit(state->typed()))
            return;
        // Answered before the dialog closes: its closing answers "none".
        answer(state->number());
        CtmAlertDialog::closeDialog(*entry);
    };

    *entry = CtmAlertDialog::showCustomDialog({cancel, proceed}, phoneDialogContent(),
                                              {{u"dialogState"_s, QVariant::fromValue<QObject *>(state.get())}},
                                              state->title(), [answer] { answer(std::nullopt); });
    Navigator::instance().retainForTop(state);
}

// --- Confirmation ------------------------------------------------------------------------------

void CheckOutController::paymentSuccessAPI()
{
    m_confirmation.confirm();
}

void CheckOutController::finishBooking(std::optional<BookingHistoryModel> booking)
{
    endCheckoutRoad();
    // Booked after the passenger left this check-out's road (Support, the
    // results, another seat map): told, and the pages they are on stay.
    if (std::exchange(m_roadLeftWhilePaying, false)) {
        MessageHost::SnackBar bar;
        bar.message = CtmStrings::keyEarlierPaymentBooked();
        bar.durationMs = 10000;
        MessageHost::instance().showSnackBar(std::move(bar));
        return afterGatewayCall();
    }
    // A check-out whose pages went while it paid, and the passenger has
    // started another booking since: that road stays where it is, and the
    // passenger hears that this one booked.
    const auto registered = ControllerRegistry::instance().current<CheckOutController>();
    if (registered && registered.get() != this && (registered->onCheckoutRoad() || registered->isPaying())) {
        MessageHost::SnackBar bar;
        bar.message = CtmStrings::keyEarlierPaymentBooked();
        bar.durationMs = 10000;
        MessageHost::instance().showSnackBar(std::move(bar));
        return afterGatewayCall();
    }
    BookingFlowHelper::finishBooking(std::move(booking));
}

void CheckOutController::onLeftToTheService()
{
    endCheckoutRoad();
    afterGatewayCall();
}

// --- Seat release ------------------------------------------------------------------------------

void CheckOutController::releaseNamed(const Json &named, bool quiet, std::function<void(bool released)> done)
{
    // Without a context: a release sent by a check-out that is closing still
    // reaches the service.
    Repository::requestToSessionEnd(m_tripId, named, nullptr, [quiet, done](HttpResult result) {
        QString failure;
        const auto reply = Replies::decoded(result, u"tickets/deleteHoldSeat"_s, failure);
        if (!reply) {
            if (!quiet)
                errorSnack(CtmAlertDialog::serverErrorTitle(), failure);
            return done(false);
        }
        if (Replies::statusIsSuccess(*reply))
            return done(true);
        if (!quiet)
            errorSnack(CtmAlertDialog::serverErrorTitle(), CtmStrings::_getStr(std::nullopt, u"Something went to wrong"_s, u"حدث خطأ ما"_s));
        done(false);
    });
}

void CheckOutController::releaseLeftRoad()
{
    if (m_isSecondLeg && m_savedFirstLeg && m_savedFirstLeg->is_object()) {
        const Json &first = *m_savedFirstLeg;
        Json named = Json::object();
        for (const char *key : {"subtrip_id", "journeyDate", "seatnumbers"})
            named[key] = Replies::textAt(first, key).toStdString();
        if (!Replies::textAt(named, "subtrip_id").isEmpty() && !Replies::textAt(named, "seatnumbers").isEmpty())
            releaseNamed(named, true, [](bool) {});
    }
    if (holdsSeats())
        releaseOwnHold(true, {});
}

void CheckOutController::requestToSessionEnd(ReleaseDone done)
{
    releaseOwnHold(false, std::move(done));
}

void CheckOutController::releaseOwnHold(bool quiet, ReleaseDone done)
{
    const auto finish = [done](const QString &result) {
        if (done)
            done(result);
    };
    // Seats being paid for stay held: a gateway call that answers later, or
    // a paid order awaiting its confirmation, must find them.
    if (m_gatewayCallOpen || m_confirmation.hasPaidOrder()) {
        debugPrint(u"[API] Seat release held back: a payment is open"_s);
        if (!quiet)
            errorSnack(CtmStrings::_getStr(std::nullopt, u"Payment Pending"_s, u"الدفع قيد الانتظار"_s), CtmStrings::keyPaymentInProgress());
        return finish(u"Failed"_s);
    }
    if (m_tripId.trimmed().isEmpty()) {
        debugPrint(u"[API] Seat release skipped: no trip id"_s);
        return finish(u"Failed"_s);
    }
    // Named, never by trip: the passenger's other check-outs on this trip
    // (a wallet order still waiting for its payment) keep their sessions.
    Json named = Json::object();
    if (!m_sessionId.isEmpty())
        named["session_id"] = m_sessionId.toStdString();
    if (m_held) {
        named["subtrip_id"] = m_held->subtripId.toStdString();
        named["journeyDate"] = m_held->journeyDate.toStdString();
        named["seatnumbers"] = m_held->seatNames.toStdString();
    }
    if (named.empty()) {
        // No seat check of this controller held them (its seats were chosen
        // elsewhere): the chosen seats are all it can name.
        const QString chosen = m_booking->getSelectedSeatsString().trimmed();
        if (chosen.isEmpty())
            return finish(u"Success"_s);
        named["seatnumbers"] = chosen.toStdString();
        named["journeyDate"] = m_booking->journeyDate().toStdString();
    }
    const QPointer<CheckOutController> self(this);
    releaseNamed(named, quiet, [self, finish](bool released) {
        if (self && released) {
            self->m_held.reset();
            emit self->heldSeatsReleased();
        }
        finish(released ? u"Success"_s : u"Failed"_s);
    });
}
