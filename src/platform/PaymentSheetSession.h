#pragma once

#include <QObject>
#include <QString>

#include <functional>

// One showing of the card processor's payment sheet: what the sheet shows
// and the card form's submission. The card's number, expiry and security
// code go from the form straight into the confirmation request; nothing here
// keeps or logs them.
class PaymentSheetSession : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString merchantName READ merchantName CONSTANT)
    Q_PROPERTY(QString amountText READ amountText NOTIFY amountTextChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY errorTextChanged)
    Q_PROPERTY(bool paid READ paid NOTIFY paidChanged)
    Q_PROPERTY(bool darkStyle READ darkStyle CONSTANT)
    // The sheet's own texts in the app's language.
    Q_PROPERTY(QString cardNumberLabel READ cardNumberLabel CONSTANT)
    Q_PROPERTY(QString expiryLabel READ expiryLabel CONSTANT)
    Q_PROPERTY(QString cvcLabel READ cvcLabel CONSTANT)
    Q_PROPERTY(QString payLabel READ payLabel NOTIFY amountTextChanged)
    Q_PROPERTY(QString closeLabel READ closeLabel CONSTANT)

public:
    // intentsUrl: the processor's payment-intents address; key: the publishable key.
    PaymentSheetSession(QString intentsUrl, QString key, QString clientSecret, QString merchantName, bool darkStyle);

    QString merchantName() const { return m_merchantName; }
    QString amountText() const { return m_amountText; }
    bool busy() const { return m_busy; }
    QString errorText() const { return m_errorText; }
    bool paid() const { return m_paid; }
    bool darkStyle() const { return m_darkStyle; }
    QString cardNumberLabel() const;
    QString expiryLabel() const;
    QString cvcLabel() const;
    QString payLabel() const;
    QString closeLabel() const;

    // The intent's id: the client secret up to "_secret_".
    static QString intentId(const QString &clientSecret);
    // "MM/YY" from what the passenger typed ("1229", "12/29", "12 / 29"), or empty.
    static QString normalisedExpiry(const QString &typed);

    // Reads the intent to show its amount.
    void load();
    // Confirms the intent with the card; a refusal stays on the sheet with its reason.
    Q_INVOKABLE void pay(const QString &cardNumber, const QString &expiry, const QString &cvc);

signals:
    void amountTextChanged();
    void busyChanged();
    void errorTextChanged();
    void paidChanged();

private:
    void setBusy(bool busy);
    void setError(const QString &text);

    QString m_intentsUrl;
    QString m_key;
    QString m_clientSecret;
    QString m_merchantName;
    bool m_darkStyle = true;
    QString m_amountText;
    bool m_busy = false;
    QString m_errorText;
    bool m_paid = false;
};
