#pragma once

#include "local_store/DBHelper.h"
#include "models/PayLaterModel.h"

#include <QObject>
#include <QString>
#include <QVariantList>
#include <functional>
#include <memory>

class OnlinePaymentController;
class OnlineRePaymentController;

// The pay section of an unpaid booking's details: the gateways the service
// lists, the one chosen, and the pay tile that starts its road.
class PaySectionState : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QVariantList options READ options NOTIFY optionsChanged)
    Q_PROPERTY(bool noOptions READ noOptions NOTIFY optionsChanged)
    Q_PROPERTY(int selectedId READ selectedId WRITE setSelectedId NOTIFY selectedIdChanged)
    Q_PROPERTY(QString payArea READ payArea NOTIFY selectedIdChanged)
    Q_PROPERTY(QString heading READ heading CONSTANT)
    Q_PROPERTY(QString noOptionsText READ noOptionsText CONSTANT)
    Q_PROPERTY(QString makePaymentText READ makePaymentText CONSTANT)
public:
    // Finds the payment and re-payment controllers, or registers them.
    explicit PaySectionState(QObject *parent = nullptr);
    PaySectionState(std::shared_ptr<OnlinePaymentController> payments,
                    std::shared_ptr<OnlineRePaymentController> rePayments, QObject *parent = nullptr);
    ~PaySectionState() override;

    // The booking on show; the pay-later record follows it.
    Q_INVOKABLE void setBooking(const QString &bookingId, const QString &paidAmount);
    PayLaterModel payLaterModel() const;

    // {"id", "name", "label"} per listed option that pays in the settings' currency, except
    // "sslcommerz", in the service's order.
    QVariantList options() const;
    bool noOptions() const;
    int selectedId() const { return m_selectedId; }
    void setSelectedId(int id);
    // "paypal", "paystack", "stripe", "razorpay", "flutterwave", or "button" for the Make Payment button;
    // the "card" method is the card sheet ("stripe") whatever its id.
    QString payArea() const;
    static QString payAreaFor(int id);
    // Whether the method can take a payment in the currency.
    static bool paysIn(const QString &name, const QString &currency);
    // The option's label: the service's text for its name, else the gateway's own name; empty for an unknown name.
    static QString labelFor(const QString &name);
    // What a screen reader says for an option: its label, else the app's
    // word for the method, else the service's own name of it.
    static QString spokenNameFor(const QString &name);
    static const QStringList &payPalCurrencies();

    QString heading() const;
    QString noOptionsText() const;
    QString makePaymentText() const;

    Q_INVOKABLE void makePayment();
    Q_INVOKABLE void payPalTapped();
    Q_INVOKABLE void payStackTapped();
    Q_INVOKABLE void razorPayTapped();
    Q_INVOKABLE void flutterWaveTapped();
    // The unsupported-currency dialog.
    void showMyDialog();

signals:
    void optionsChanged();
    void selectedIdChanged();

private:
    void createPaypalPayment(const PayLaterModel &payment, const QString &currency, DBHelper::LoadingDialog loading);

    std::shared_ptr<OnlinePaymentController> m_payments;
    std::shared_ptr<OnlineRePaymentController> m_rePayments;
    QString m_bookingId;
    QString m_paidAmount;
    int m_selectedId = 0;
};
