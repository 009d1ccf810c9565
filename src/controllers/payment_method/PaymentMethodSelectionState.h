#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>
#include <memory>

class CheckOutController;

// The payment-method screen between checkout and the payment: the amount to
// pay, the six methods, the chosen one (kept in the check-out controller, so
// it survives leaving and reopening), and the pay button, which for "card"
// and "mobile_wallet" asks for confirmation and starts the booking, and for
// the others says they are coming soon. The trip and the seat page's
// hand-off record are passed on untouched.
class PaymentMethodSelectionState : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QObject *controller READ controllerObject CONSTANT)
    Q_PROPERTY(QVariantList options READ options NOTIFY changed)
    Q_PROPERTY(QString paymentMethod READ paymentMethod NOTIFY changed)
    Q_PROPERTY(QString payButtonLabel READ payButtonLabel NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    // "mm:ss" of the seat hold; empty once it has run out (no badge).
    Q_PROPERTY(QString holdBadge READ holdBadge NOTIFY changed)
    // The amount as the screen was built, "250.0 EGP". The texts follow a
    // replaced text table (the settings' refresh may land after the screen).
    Q_PROPERTY(QString amountText READ amountText NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString heading READ heading NOTIFY changed)
    Q_PROPERTY(QString totalLabel READ totalLabel NOTIFY changed)
    Q_PROPERTY(QString loadingText READ loadingText NOTIFY changed)
public:
    PaymentMethodSelectionState(std::shared_ptr<CheckOutController> controller, QVariantMap trip,
                                QVariantMap seatBookingData, QObject *parent = nullptr);

    // Pushes the screen for the registered check-out controller.
    static std::shared_ptr<PaymentMethodSelectionState> open(const QVariantMap &trip,
                                                             const QVariantMap &seatBookingData);
    static const QUrl &page();

    QObject *controllerObject() const;
    QVariantList options() const { return m_options; }
    QString paymentMethod() const;
    QString payButtonLabel() const;
    bool busy() const;
    QString holdBadge() const;
    QString amountText() const { return m_amountText; }
    QString title() const;
    QString heading() const;
    QString totalLabel() const;
    QString loadingText() const;
    const QVariantMap &trip() const { return m_trip; }
    const QVariantMap &seatBookingData() const { return m_seatBookingData; }

    // A tap on a row or its radio button.
    Q_INVOKABLE void select(const QString &id);
    // The pay button (does nothing while the booking starts).
    Q_INVOKABLE void _handlePaymentSelection();

signals:
    void changed();

private:
    void readTexts();

    std::shared_ptr<CheckOutController> m_controller;
    QVariantMap m_trip;
    QVariantMap m_seatBookingData;
    QVariantList m_options;
    double m_amount = 0.0;
    QString m_amountText;
};
