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
