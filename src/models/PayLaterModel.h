#pragma once

#include <QString>
#include <nlohmann/json.hpp>

// Tells the booking service that an unpaid booking has been paid. All four
// values are texts. The payment-detail text says which gateway took the
// payment and under which of its own references, so that the service can
// check the payment with that gateway; it never carries card data.
class PayLaterModel
{
public:
    PayLaterModel() = default;
    PayLaterModel(QString bookingId, QString paydetail, QString paidamount, QString payMethod);

    // With the payment-detail text of the deployment settings
    // ("pay_later_payment_detail").
    static PayLaterModel withConfiguredDetail(QString bookingId, QString paidamount, QString payMethod);
    // A payment the gateway has taken: the detail is the JSON text of
    // {"status": "success", "amount", "currency", "gateway", "payment_reference"}.
    static PayLaterModel forPayment(QString bookingId, QString paidamount, QString payMethod, const QString &gateway,
                                    const QString &reference, const QString &currency);
    // The gateway's reference inside the payment detail; empty when it has none.
    QString paymentReference() const;

    const QString &bookingId() const { return m_bookingId; }
    const QString &paydetail() const { return m_paydetail; }
    const QString &paidamount() const { return m_paidamount; }
    const QString &payMethod() const { return m_payMethod; }

    // "booking_id", "paydetail", "paidamount", "pay_method", in this order,
    // all texts.
    nlohmann::ordered_json toJson() const;

private:
    QString m_bookingId;
    QString m_paydetail;
    QString m_paidamount;
    QString m_payMethod;
};
