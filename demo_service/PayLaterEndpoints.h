#pragma once

#include "EndpointReply.h"
#include "RecordedRequest.h"
#include "StoredChanges.h"
#include "StoredRecord.h"

#include <QList>
#include <QString>

#include <optional>

class AccountStore;
class BookingStore;
class FakeCardProcessor;
class FakePayPal;

// The report that an unpaid booking has been paid ("tickets/laterpay"). The
// service believes no report: it asks the gateway named in "paydetail"
// whether it took that payment, for the amount the service itself works out
// for the booking and in the service's currency.
//
// - The passenger is the one of the session token; the booking is looked up
//   among that passenger's own.
// - "paidamount" and the detail's "amount" are the app's words and decide
//   nothing.
// - Each gateway reference pays one booking once: the same report again
//   answers with the same booking and records nothing new; a reference
//   already used for another booking is refused.
class PayLaterEndpoints
{
public:
    struct Recorded
    {
        QString passenger;
        QString bookingId;
        QString gateway;   // "stripe" or "paypal"
        QString reference; // the gateway's own id of the payment
        QString amount;    // as the service worked it out, "300.00"
        QString currency;
    };

    PayLaterEndpoints(const AccountStore &accounts, BookingStore &bookings, const FakeCardProcessor &cardProcessor,
                      const FakePayPal &payPal);

    // Answers POST "tickets/laterpay"; none for any other request. `origin`
    // fills in the addresses of the booking it answers with.
    std::optional<EndpointReply> answer(const RecordedRequest &request, const QString &origin);

    // Every payment it accepted, oldest first.
    const QList<Recorded> &recorded() const { return m_recorded; }
    // Its records ("pay_later_payments"), and back; the currency is a setting, not a record.
    void save(StoredTables &tables) const;
    void load(const StoredTables &tables);
    // The rows changed since the service last wrote them, and one row's record as it is now.
    StoredChanges &changes() const { return m_changes; }
    std::optional<StoredRecord> stored(const QString &table, const QString &id) const;
    // The currency bookings are charged in; the service's settings' by default.
    QString currency() const { return m_currency; }
    void setCurrency(const QString &code) { m_currency = code.toUpper(); }

private:
    const AccountStore &m_accounts;
    BookingStore &m_bookings;
    const FakeCardProcessor &m_cardProcessor;
    const FakePayPal &m_payPal;
    QList<Recorded> m_recorded;
    QString m_currency;
    mutable StoredChanges m_changes;
};
