#pragma once

#include "common/PaymentsUnderWay.h"
#include "models/PayLaterModel.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <functional>

// The one confirmation of paying an unpaid booking later, whichever road
// (the card sheet or PayPal) takes the money. App-wide: no page or page
// controller owns it, so Back, reopening the booking and its controllers
// going leave it as it is, and its records (PaymentsUnderWay, by booking id)
// outlive a restart.
//
// A road asks beforeNewPayment() first; it records the payment with opened()
// before money can move, says taken() once the gateway has the money, and
// notTaken() when it knows none was taken. A taken payment is reported to
// the booking service under its payer's session until the service has
// recorded it; only then is it forgotten.
class PayLaterConfirmation : public QObject
{
    Q_OBJECT
public:
    using Payment = PaymentsUnderWay::Payment;

    // How a recorded payment stands at its gateway.
    enum class Standing {
        Taken,    // paid: `reference` names it
        NotTaken, // over, and nothing was taken
        Open,     // the gateway may still take it (being confirmed)
        Unknown,  // could not be read
    };
    using ReadDone = std::function<void(Standing standing, const QString &reference)>;
    // Reads the payment back from its gateway, answering exactly once.
    using Reader = std::function<void(const Payment &payment, ReadDone done)>;

    static PayLaterConfirmation &instance();

    // One reader per method ("card", "paypal"), set by that road.
    void setReader(const QString &method, Reader reader);

    // Before a new payment for the booking, by either method: `mayPay` runs only
    // when nothing of the signed-in passenger's is open, taken or unknown for
    // it and the booking service says it is unpaid. Otherwise the passenger
    // is told what is known (or the taken payment is reported) and
    // `handled` runs. A payment that cannot be read back from its gateway is
    // asked of the service, and again at the next attempt: never taken as
    // settled on a guess.
    void beforeNewPayment(const PayLaterModel &booking, std::function<void()> mayPay, std::function<void()> handled);

    // Written to disk at once; passenger and session are the signed-in ones
    // when the payment names none.
    void opened(Payment payment);
    void taken(const QString &bookingId, const QString &reference);
    void notTaken(const QString &bookingId);
    // Taken payments of the signed-in passenger not recorded yet, reported
    // again (at sign-in, and at a pay tap).
    void resume();

    // What the passenger is told while a payment's end is not known.
    static QString unknownMessage(const QString &method);

private:
    PayLaterConfirmation();
    void readBack(const Payment &payment, const PayLaterModel &booking, std::function<void()> mayPay,
                  std::function<void()> handled);
    void askService(const PayLaterModel &booking, const Payment *unread, std::function<void()> mayPay,
                    std::function<void()> handled);
    void report(const Payment &payment);
    void settleRefusedReport(const QString &key);

    QHash<QString, Reader> m_readers;
    // Context of the service reads: never a page's.
    QObject m_requests;
};
