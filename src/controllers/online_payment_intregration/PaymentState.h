#pragma once

#include <QString>

// The outcome of a card-gateway payment, as judged from the gateway's reply.
// Only `success` lets a payment be confirmed with the booking service.
enum class PaymentState { success, failed, cancelled, pending, unknown };

// "PaymentState.success", ...
inline QString paymentStateText(PaymentState state)
{
    switch (state) {
    case PaymentState::success: return QStringLiteral("PaymentState.success");
    case PaymentState::failed: return QStringLiteral("PaymentState.failed");
    case PaymentState::cancelled: return QStringLiteral("PaymentState.cancelled");
    case PaymentState::pending: return QStringLiteral("PaymentState.pending");
    case PaymentState::unknown: break;
    }
    return QStringLiteral("PaymentState.unknown");
}
