#pragma once

#include <QObject>
#include <QString>
#include <QVariantList>

// The six payment methods of the payment-method screen, in screen order, and
// what its pay button does with each. Only "card" and "mobile_wallet" go on
// to the booking; the others answer with a coming-soon notice.
class PaymentMethodOptions : public QObject
{
    Q_OBJECT
    // Each entry: "id", "title", "subtitle" ("" for none), "icon" (an icon-font
    // glyph name, "" for the picture), "image" ("" for an icon), "continues".
    Q_PROPERTY(QVariantList options READ options CONSTANT)
public:
    using QObject::QObject;

    // In the current language; a missing service text gives its default.
    static QVariantList options();
    // Whether the pay button goes on to the booking for this method.
    Q_INVOKABLE static bool continues(const QString &id);
    // " Make Payment" for the two that continue, "continue" otherwise.
    Q_INVOKABLE static QString paymentButtonLabel(const QString &id);
};
