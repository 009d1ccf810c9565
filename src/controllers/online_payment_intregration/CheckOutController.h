#pragma once

#include "CheckOutConfirmation.h"
#include "CheckoutRecords.h"
#include "common/PaymentsUnderWay.h"
#include "PaymentState.h"
#include "models/BookingHistoryModel.h"
#include "models/Offer.h"
#include "platform/Controller.h"
#include "repository/HttpClient.h"
#include "services/CardGatewayClient.h"

#include <QString>
#include <QTimer>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>

class BookingController;
class FindTicketController;
class ProfileController;

// The state of one check-out: the trip and seats being paid for, the chosen
// boarding and dropping stands, the amounts of the fare summary, the
// round-trip state (one way, first leg, second leg), the payment method, the
// open payment session and the two busy flags. One shared instance in the
// registry, created by the trip card, the seat page or the check-out screen,
// whichever comes first.
//
// The hold's timeout acts only on a check-out road: from the moment the seat
// page that opened it is shown until the booking ends (paid, paid later, its
// seats released) or that page leaves the stack. Then, at 0, the held seats
// are released, the road's pages go (back to the page below the seat page)
// and "Timeout" / "Your session has expired" (in the passenger's language)
// shows; anywhere else the count
// reaching 0 does nothing here.
class CheckOutController : public Controller
{
    Q_OBJECT
    Q_PROPERTY(QString sessionId READ sessionId NOTIFY sessionIdChanged)
    Q_PROPERTY(bool isReturnTrip READ isReturnTrip WRITE setIsReturnTrip NOTIFY isReturnTripChanged)
    Q_PROPERTY(bool isSecondLeg READ isSecondLeg WRITE setIsSecondLeg NOTIFY isSecondLegChanged)
    Q_PROPERTY(bool hasSavedFirstLeg READ hasSavedFirstLeg NOTIFY savedFirstLegChanged)
    Q_PROPERTY(int selectedBoardingIndex READ selectedBoardingIndex WRITE setSelectedBoardingIndex NOTIFY selectedBoardingIndexChanged)
    Q_PROPERTY(int selectedDroppingIndex READ selectedDroppingIndex WRITE setSelectedDroppingIndex NOTIFY selectedDroppingIndexChanged)
    Q_PROPERTY(QString tripId READ tripId WRITE setTripId NOTIFY tripIdChanged)
    Q_PROPERTY(QString paymentMethod READ paymentMethod WRITE setPaymentMethod NOTIFY paymentMethodChanged)
    Q_PROPERTY(QString boardingStandId READ boardingStandId WRITE setBoardingStandId NOTIFY boardingStandIdChanged)
    Q_PROPERTY(QString droppingStandId READ droppingStandId WRITE setDroppingStandId NOTIFY droppingStandIdChanged)
    Q_PROPERTY(QString seatCount READ seatCount WRITE setSeatCount NOTIFY updated)
    Q_PROPERTY(double subtotal READ subtotal NOTIFY updated)
    Q_PROPERTY(double vat READ vat NOTIFY updated)
    Q_PROPERTY(double totalWithVat READ totalWithVat NOTIFY updated)
    Q_PROPERTY(double grandTotal READ grandTotal NOTIFY updated)
    Q_PROPERTY(double roundTripDiscount READ roundTripDiscount NOTIFY roundTripDiscountChanged)
    Q_PROPERTY(double offerDiscount READ offerDiscount NOTIFY updated)
    Q_PROPERTY(double chargedFares READ chargedFares NOTIFY updated)
    Q_PROPERTY(double finalTotalAmount READ finalTotalAmount NOTIFY updated)
    Q_PROPERTY(QString formattedTime READ formattedTime NOTIFY updated)
    Q_PROPERTY(bool isBooking READ isBooking WRITE setIsBooking NOTIFY isBookingChanged)
    Q_PROPERTY(bool isConfirmingPayment READ isConfirmingPayment WRITE setIsConfirmingPayment NOTIFY isConfirmingPaymentChanged)
    Q_PROPERTY(bool onCheckoutRoad READ onCheckoutRoad NOTIFY checkoutRoadChanged)
    // From the pay tap to the end of its road: the seat check, the payment
    // session, the wallet number, the gateway's call and the confirmation
    // of a paid order. The pay buttons are busy meanwhile.
    Q_PROPERTY(bool isPaying READ isPaying NOTIFY isPayingChanged)
public:
    using Json = nlohmann::ordered_json;

    // The outcome of a gateway payment.
    using PaymentState = ::PaymentState;
    static QString paymentStateText(PaymentState state) { return ::paymentStateText(state); }

    static constexpr double vatFactor = 0.0;
    static constexpr double generalDiscount = 0.0;

    explicit CheckOutController(QObject *parent = nullptr);
    ~CheckOutController() override;

    // Reads the stored first leg (only one still held for the current
    // search counts) into savedFirstLeg; with one, this is a return trip and
    // after the next frame its second leg.
    void getData();

    // Recomputes vat, totalWithVat, offerDiscount, grandTotal and roundTripDiscount, then
    // tells the screens after the next frame.
    Q_INVOKABLE void totalAmountWithVatTex();
    Q_INVOKABLE void vatTex() { totalAmountWithVatTex(); }

    // The amount to charge, the stored first leg's included.
    double finalTotalAmount() const;
    // The hold countdown as "mm:ss".
    QString formattedTime() const;

    // The blocking loader of the payment steps. Shows nothing while any
    // dialog (or another loader) is open; closes only the loader it opened.
    void _showBlockingLoader(const QString &message = {});
    void _closeBlockingLoaderIfOpen();
    bool isBlockingLoaderOpen() const { return m_loaderOpen; }

    // --- Paying ------------------------------------------------------------------
    // A payment under way (isPaying) outlives any change of pages: until
    // the service has answered for the order, the registry keeps this
    // controller past the page it belongs to, and the gateway's client
    // keeps its page's state, so a replaced stack (a notification tapped)
    // stops neither the gateway's answer nor the confirmation.
    // One payment at a time: while the seat check, the payment session and
    // the wallet number run (isBooking), while the gateway's call is open, and
    // while a paid order waits for its confirmation, no new payment starts
    // and no second gateway call is laid over the first. A paid order is
    // confirmed under its own session and order until the service gives a
    // definite answer for it (a reply below 500 it could read); no second
    // payment session opens for it meanwhile. Held seats are never
    // released while the gateway's call is open or a paid order is not yet
    // confirmed.
    using HeldDone = std::function<void(bool held)>;
    using ReleaseDone = std::function<void(const QString &result)>;
    using PhoneDone = std::function<void(std::optional<QString> phone)>;

    // The payment-method screen's pay button: asks, then bookingProcess.
    void showConfirmationDialog(const Json &seatBookingData, const FindTicketListModel &trip);
    Q_INVOKABLE void showConfirmationDialog(const QVariantMap &seatBookingData, const QVariantMap &trip);
    // The seat check, then slotBookingProcess.
    void bookingProcess(const Json &seatBookingData, const FindTicketListModel &trip);
    // Opens the payment session (one way, or the whole round trip from the
    // return leg), then openPaymentScreen.
    void slotBookingProcess(const FindTicketListModel &trip);
    // The seat check of a first leg: `done` says whether its seats are held.
    void holdSeatsForTrip(const FindTicketListModel &trip, const Json &seatBookingData, HeldDone done);
    // The gateway's card page (or the wallet road) for the open session.
    void openPaymentScreen();
    void openMeezaQRPayment();
    // The wallet-number dialog; `done` gets the normalised number, or none
    // when the passenger cancelled.
    void _showPhoneInputDialog(const QString &initialPhone, PhoneDone done);
    void _onPaymentFailed(const QString &message);
    // Confirms the paid order with the service (again, when an earlier
    // try got no answer), then ends the booking.
    void paymentSuccessAPI();
    // Lets go of what this check-out holds and nothing else: its payment
    // session when one is open, else the seats its seat check held (another
    // check-out of the passenger on the same trip keeps its own). `done`
    // gets "Success" or "Failed".
    void requestToSessionEnd(ReleaseDone done = {});
    // The seats this check-out's seat check holds (and, for the way back,
    // the outbound's too), as the release names them.
    bool holdsSeats() const { return m_held.has_value() || !m_sessionId.isEmpty(); }
    Q_INVOKABLE void releaseHeldSeats() { requestToSessionEnd(ReleaseDone()); }

    // The booking record of the open session, and what the gateway is asked
    // to charge: that record's "grandtotal".
    const std::optional<Json> &bookingRecord() const { return m_bookingRecord; }
    double chargedAmount() const;
    bool isGatewayCallOpen() const { return m_gatewayCallOpen; }
    bool isPaying() const { return m_paying; }
    // The first leg's record (27 keys) for this check-out of `trip`.
    Json firstLegRecord(const FindTicketListModel &trip) const { return CheckoutRecords::firstLeg(currentLeg(trip)); }
    // The signed-in passenger's profile as the records read it (nothing
    // while the profile is not loaded).
    CheckoutProfile checkoutProfile() const;
    std::optional<QString> profileFirstName() const { return checkoutProfile().firstName; }
    std::optional<QString> profileLoginMobile() const { return checkoutProfile().loginMobile; }
    bool hasUnconfirmedPayment() const { return m_confirmation.hasPaidOrder(); }
    // Some check-out, wherever its pages went, has a payment under way.
    static bool paymentUnderWay() { return s_paymentsUnderWay > 0; }

    // How long the gateway's card and wallet calls are waited for, and the
    // first pause before a confirmation is sent again (it doubles up to 30 s).
    void setGatewayWaitMs(int cardMs, int walletMs);
    void setConfirmationRetryMs(int ms) { m_confirmation.setRetryMs(ms); }

    static constexpr auto paymentInProgressMessage = "A payment is still in progress. Please wait for it to finish.";
    static constexpr auto paymentReceivedTitle = "Payment Received";
    static constexpr auto paymentReceivedMessage =
        "Your payment was received. We are confirming your booking, please stay on this page.";

    // --- The check-out road ------------------------------------------------------
    // The seat page of navigator entry `seatPageEntryId` starts the road.
    void beginCheckoutRoad(int seatPageEntryId);
    // The booking has ended (paid, paid later, released): the timeout no
    // longer acts.
    Q_INVOKABLE void endCheckoutRoad();
    bool onCheckoutRoad() const { return m_roadEntryId >= 0; }
    int checkoutRoadEntryId() const { return m_roadEntryId; }

    // --- Fields -------------------------------------------------------------------
    const QString &sessionId() const { return m_sessionId; }
    void setSessionId(const QString &id);
    const std::shared_ptr<CardGatewayClient> &paymentPlugin() const { return m_paymentPlugin; }
    void setPaymentPlugin(std::shared_ptr<CardGatewayClient> client) { m_paymentPlugin = std::move(client); }
    bool isReturnTrip() const { return m_isReturnTrip; }
    void setIsReturnTrip(bool returnTrip);
    bool isSecondLeg() const { return m_isSecondLeg; }
    void setIsSecondLeg(bool second);
    const std::optional<Json> &savedFirstLeg() const { return m_savedFirstLeg; }
    void setSavedFirstLeg(std::optional<Json> firstLeg);
    bool hasSavedFirstLeg() const { return m_savedFirstLeg.has_value(); }
    int selectedBoardingIndex() const { return m_selectedBoardingIndex; }
    void setSelectedBoardingIndex(int index);
    int selectedDroppingIndex() const { return m_selectedDroppingIndex; }
    void setSelectedDroppingIndex(int index);
    // The booking's trip id, also the path id of the seat release. A null
    // text stands for "none".
    const QString &tripId() const { return m_tripId; }
    void setTripId(const QString &id);
    const QString &paymentMethod() const { return m_paymentMethod; }
    void setPaymentMethod(const QString &method);
    // Sent as "pickstand" and "dropstand"; empty: no stand chosen.
    const QString &boardingStandId() const { return m_boardingStandId; }
    void setBoardingStandId(const QString &id);
    const QString &droppingStandId() const { return m_droppingStandId; }
    void setDroppingStandId(const QString &id);
    const QString &seatCount() const { return m_seatCount; }
    void setSeatCount(const QString &count);
    const std::optional<QString> &companyId() const { return m_companyId; }
    void setCompanyId(std::optional<QString> id) { m_companyId = std::move(id); }
    // As the trip record gives it (null: none).
    const Json &tripRoundTripDiscount() const { return m_tripRoundTripDiscount; }
    void setTripRoundTripDiscount(Json discount) { m_tripRoundTripDiscount = std::move(discount); }
    double subtotal() const { return m_subtotal; }
    void setSubtotal(double subtotal) { m_subtotal = subtotal; }
    double vat() const { return m_vat; }
    double totalWithVat() const { return m_totalWithVat; }
    double grandTotal() const { return m_grandTotal; }
    double roundTripDiscount() const { return m_roundTripDiscount; }
    // What the applied offer takes off a one-way booking (whole pounds): its
    // discount, never more than the fares. The service prices a return trip
    // without offers: none there.
    double offerDiscount() const { return m_offerDiscount; }
    // The seat fares the summary starts from, in whole pounds, the stored
    // first leg's included.
    double chargedFares() const { return m_fares; }
    // The figures the check-out would show and charge for seats costing
    // `subtotal` on a trip of `companyId`, with the offer and the stored first
    // leg as they stand: the seat map's bar shows the same total.
    CheckoutTotals totalsFor(double subtotal, const std::optional<QString> &companyId) const;
    // The applied offer's own discount as the booking record sends it, or
    // none (no offer, or one without a discount).
    std::optional<qint64> appliedOfferDiscount() const;
    // The offer the passenger applied and its code, or none.
    std::optional<Offer> appliedOffer() const;
    std::optional<QString> appliedOfferCode() const;
    bool isBooking() const { return m_isBooking; }
    void setIsBooking(bool booking);
    bool isConfirmingPayment() const { return m_isConfirmingPayment; }
    void setIsConfirmingPayment(bool confirming);

    const std::shared_ptr<BookingController> &bookingController() const { return m_booking; }
    const std::shared_ptr<ProfileController> &profileController() const { return m_profile; }
    const std::shared_ptr<FindTicketController> &findTicketController() const { return m_findTicket; }

    // Tells the screens that build from the controller as a whole.
    void update() { emit updated(); }

signals:
    // This check-out's hold was let go at the service: a seat map shows its seats free.
    void heldSeatsReleased();
    void updated();
    void sessionIdChanged();
    void isReturnTripChanged();
    void isSecondLegChanged();
    void savedFirstLegChanged();
    void selectedBoardingIndexChanged();
    void selectedDroppingIndexChanged();
    void tripIdChanged();
    void paymentMethodChanged();
    void boardingStandIdChanged();
    void droppingStandIdChanged();
    void roundTripDiscountChanged();
    void isBookingChanged();
    void isConfirmingPaymentChanged();
    void checkoutRoadChanged();
    void isPayingChanged();
    // The hold ran out on the check-out road and the road was closed.
    void holdTimedOut();
    // getData has settled savedFirstLeg and isSecondLeg.
    void firstLegLoaded();
    // The service refused a chosen seat as taken (at the seat check or the
    // payment session): the road went back to the seat page, which shows
    // the map afresh.
    void seatsLost();

protected:
    void onInit() override;
    void onClose() override;

private:
    using PaidOrder = CheckOutConfirmation::PaidOrder;

    // What a seat check held, as the release names it.
    struct HeldSeats
    {
        QString subtripId;
        QString journeyDate;
        QString seatNames;
    };
    // Releases one named hold (a session or seats); `done` gets whether the
    // service let it go. Quiet: a failure is not shown (nobody waits on it).
    void releaseNamed(const Json &named, bool quiet, std::function<void(bool released)> done);
    void releaseOwnHold(bool quiet, ReleaseDone done);
    // The seat page of the road left the stack unpaid: its hold, and the
    // outbound's when it was the way back, go.
    void releaseLeftRoad();
    bool refuseWhilePaying();
    void updatePaying();
    void setGatewayCallOpen(bool open);
    void failBooking(const QString &message);
    // A refusal naming a taken seat: said, and back to the seat page.
    // `seatMapEntry`: the seat page of the leg checked (-1: the road's).
    bool failOnLostSeats(const HttpResult &result, const Json &reply, int seatMapEntry);
    void backToSeatMap(int seatMapEntry);
    // The service's seat check of one leg; `then` runs when it holds them all.
    void checkSeatsThen(const HeldSeats &leg, int seatMapEntry, std::function<void()> then);
    QString journeyDateFor(const FindTicketListModel &trip) const;
    CheckoutLeg currentLeg(const FindTicketListModel &trip) const;
    void sendBookingRecord(Json record, bool roundTrip);
    Json gatewayOptions(bool arabic) const;
    void startGatewayCall(bool wallet, const Json &options);
    void onGatewayWaitOver();
    void onGatewayAnswer(quint64 call, PaidOrder order, CardGatewayOutcome outcome);
    static QString gatewayErrorText(const CardGatewayOutcome &outcome);
    void afterGatewayCall();
    // The booking has been confirmed: the success page, or only a word when
    // this check-out's pages went and another booking's road is on.
    void finishBooking(std::optional<BookingHistoryModel> booking);
    // The order is left to the gateway's notice: another passenger signed in.
    void onLeftToTheService();
    void onSessionAnswered();
    void onHoldRanOut();
    void onRemainingSecondsChanged();
    void onStackChanged();
    void scheduleUpdate();
    void setRoundTripDiscount(double discount);
    // The stored first leg's amount in whole pounds ("grandtotal", else "totalprice"); 0 without one.
    double firstLegAmount() const;

    std::shared_ptr<BookingController> m_booking;
    std::shared_ptr<ProfileController> m_profile;
    std::shared_ptr<FindTicketController> m_findTicket;

    QString m_sessionId;
    std::shared_ptr<CardGatewayClient> m_paymentPlugin;
    bool m_isReturnTrip = false;
    bool m_isSecondLeg = false;
    std::optional<Json> m_savedFirstLeg;
    int m_selectedBoardingIndex = -1;
    int m_selectedDroppingIndex = -1;
    QString m_tripId = QStringLiteral("");
    QString m_paymentMethod = QStringLiteral("mobile_wallet");
    QString m_boardingStandId = QStringLiteral("");
    QString m_droppingStandId = QStringLiteral("");
    QString m_seatCount = QStringLiteral("");
    std::optional<QString> m_companyId;
    Json m_tripRoundTripDiscount;
    double m_subtotal = 0.0;
    double m_vat = 0.0;
    double m_totalWithVat = 0.0;
    double m_grandTotal = 0.0;
    double m_roundTripDiscount = 0.0;
    double m_offerDiscount = 0.0;
    double m_fares = 0.0;
    bool m_isBooking = false;
    bool m_isConfirmingPayment = false;

    std::optional<Json> m_bookingRecord;
    std::optional<HeldSeats> m_held;
    // The payment's record app-wide and the confirmation of its paid order.
    CheckOutConfirmation m_confirmation;
    bool m_gatewayCallOpen = false;
    bool m_gatewayTimedOut = false;
    bool m_timeoutHeldBack = false;
    quint64 m_gatewayCallSeq = 0;
    int m_gatewayTopBefore = -1;
    int m_cardWaitMs = 600 * 1000;
    int m_walletWaitMs = 900 * 1000;
    QTimer m_gatewayWait;
    QMetaObject::Connection m_orderOpened;

    bool m_paying = false;
    // From the payment session's request until its answer: the hold's
    // time-out waits for it (the session holds the seats afresh).
    bool m_sessionRequestOpen = false;
    static int s_paymentsUnderWay;
    bool m_loaderOpen = false;
    int m_roadEntryId = -1;
    // The outbound's seat page while the way back's road is on.
    int m_outboundRoadEntryId = -1;
    // The road's seat page left the stack while this check-out was paying.
    bool m_roadLeftWhilePaying = false;
    quint64 m_firstLegSeq = 0;
};
