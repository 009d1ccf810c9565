#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

// The Flutterwave form of paying an unpaid booking: currency, name, e-mail
// and phone, each required. The form starts no payment: Flutterwave is not
// offered for unpaid bookings yet, and the passenger is told so.
class FlutterWaveRePaymentState : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString selectedCurrency READ selectedCurrency NOTIFY selectedCurrencyChanged)
    Q_PROPERTY(QStringList currencies READ currencies CONSTANT)
    Q_PROPERTY(QString currencyError READ currencyError NOTIFY errorsChanged)
    Q_PROPERTY(QString nameError READ nameError NOTIFY errorsChanged)
    Q_PROPERTY(QString emailError READ emailError NOTIFY errorsChanged)
    Q_PROPERTY(QString phoneError READ phoneError NOTIFY errorsChanged)
public:
    using QObject::QObject;

    static QStringList currencies();
    const QString &selectedCurrency() const { return m_selectedCurrency; }
    const QString &currencyError() const { return m_currencyError; }
    const QString &nameError() const { return m_nameError; }
    const QString &emailError() const { return m_emailError; }
    const QString &phoneError() const { return m_phoneError; }

    // The currency sheet's tap.
    Q_INVOKABLE void handleCurrencyTap(const QString &code);
    // Validates the four fields ("empty" means no characters at all); true
    // when every field is valid, after which the payment start runs.
    Q_INVOKABLE bool submit(const QString &name, const QString &email, const QString &phone);

signals:
    void selectedCurrencyChanged();
    void errorsChanged();

private:
    void handlePaymentInitialization();

    QString m_selectedCurrency;
    QString m_currencyError;
    QString m_nameError;
    QString m_emailError;
    QString m_phoneError;
};
