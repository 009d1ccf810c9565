/*
 * Builds the message that reports a booking as paid and reads the gateway's reference back out of
 * it. The payment detail is itself a JSON text held in a string, so in toJson() it appears as one
 * quoted text and not as a nested object. paymentReference() parses that string again, whatever
 * its source.
 */
#include "PayLaterModel.h"

#include "platform/DeploymentSettings.h"

using namespace Qt::StringLiterals;

PayLaterModel::PayLaterModel(QString bookingId, QString paydetail, QString paidamount, QString payMethod)
    : m_bookingId(std::move(bookingId))
    , m_paydetail(std::move(paydetail))
    , m_paidamount(std::move(paidamount))
    , m_payMethod(std::move(payMethod))
{
}

PayLaterModel PayLaterModel::withConfiguredDetail(QString bookingId, QString paidamount, QString payMethod)
{
    return {std::move(bookingId), DeploymentSettings::instance().value(u"pay_later_payment_detail"_s),
            std::move(paidamount), std::move(payMethod)};
}

nlohmann::ordered_json PayLaterModel::toJson() const
{
    nlohmann::ordered_json map = nlohmann::ordered_json::object();
    map["booking_id"] = m_bookingId.toStdString();
    map["paydetail"] = m_paydetail.toStdString();
    map["paidamount"] = m_paidamount.toStdString();
    map["pay_method"] = m_payMethod.toStdString();
    return map;
}

PayLaterModel PayLaterModel::forPayment(QString bookingId, QString paidamount, QString payMethod,
                                        const QString &gateway, const QString &reference, const QString &currency)
{
    // The amount is copied into the detail here, before paidamount is moved from in the return
    // below.
    nlohmann::ordered_json detail = nlohmann::ordered_json::object();
    detail["status"] = "success";
    detail["amount"] = paidamount.toStdString();
    detail["currency"] = currency.toStdString();
    detail["gateway"] = gateway.toStdString();
    detail["payment_reference"] = reference.toStdString();
    return {std::move(bookingId), QString::fromStdString(detail.dump()), std::move(paidamount), std::move(payMethod)};
}

QString PayLaterModel::paymentReference() const
{
    // With exceptions turned off, a detail that is empty or not JSON gives a discarded value,
    // which fails the is_object() test and so yields an empty reference.
    const auto detail = nlohmann::ordered_json::parse(m_paydetail.toStdString(), nullptr, false);
    // The order matters: operator[] on a const object needs the key to exist, so contains() must
    // come first.
    if (!detail.is_object() || !detail.contains("payment_reference") || !detail["payment_reference"].is_string())
        return {};
    return QString::fromStdString(detail["payment_reference"].get<std::string>());
}
