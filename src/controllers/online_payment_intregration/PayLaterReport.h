#pragma once

#include "models/PayLaterModel.h"

#include <QObject>
#include <functional>

class BookingController;

// Reports a payment that a gateway has taken for an unpaid booking, and
// opens the success page only once the booking service has recorded it.
// When it has not, the passenger is told the payment was taken (with the
// gateway's reference) and can try the report again: the same report with
// the same reference, never a second charge.
class PayLaterReport : public QObject
{
    Q_OBJECT
public:
    using Done = std::function<void(bool recorded)>;

    // The report under way; it deletes itself once the service has answered.
    static PayLaterReport *send(const PayLaterModel &payment, Done done = {});

    // The texts of the unrecorded-payment dialog, in the app's language.
    static QString unrecordedTitle();
    static QString unrecordedMessage(const QString &reference);
    static QString tryAgainLabel();

private:
    PayLaterReport(std::shared_ptr<BookingController> booking, PayLaterModel payment, Done done);
    void start();
    void finished(bool recorded);

    std::shared_ptr<BookingController> m_booking;
    PayLaterModel m_payment;
    Done m_done;
    // The sign-in session it was sent in: an answer heard in another one is
    // kept (through `done`) but shown to no one.
    quint64 m_session = 0;
};
