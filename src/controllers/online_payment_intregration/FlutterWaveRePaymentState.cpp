/*
 * Keeps the chosen currency and one error text per field for a form. Each submit() recomputes all
 * four errors, so a corrected field loses its old message, and only a form without errors reaches
 * the notice at the end.
 */
#include "FlutterWaveRePaymentState.h"

#include "common/CtmStrings.h"
#include "common/CtmAlertDialog.h"

using namespace Qt::StringLiterals;

QStringList FlutterWaveRePaymentState::currencies()
{
    return {u"XAF"_s, u"NGN"_s, u"RWF"_s, u"UGX"_s, u"KES"_s, u"ZAR"_s, u"USD"_s, u"GHS"_s, u"TZS"_s};
}

void FlutterWaveRePaymentState::handleCurrencyTap(const QString &code)
{
    if (m_selectedCurrency == code)
        return;
    m_selectedCurrency = code;
    emit selectedCurrencyChanged();
}

bool FlutterWaveRePaymentState::submit(const QString &name, const QString &email, const QString &phone)
{
    m_currencyError = m_selectedCurrency.isEmpty() ? CtmStrings::currencyIsRequired() : QString();
    m_nameError = name.isEmpty() ? CtmStrings::nameIsRequired() : QString();
    m_emailError = email.isEmpty() ? CtmStrings::emailIsRequired() : QString();
    m_phoneError = phone.isEmpty() ? CtmStrings::phoneIsRequired() : QString();
    // One signal serves all four error properties, so it goes out after the last of them is set.
    emit errorsChanged();
    // The texts double as flags: a "required" text that came back empty would let its field pass.
    const bool valid = m_currencyError.isEmpty() && m_nameError.isEmpty() && m_emailError.isEmpty()
                       && m_phoneError.isEmpty();
    if (valid)
        handlePaymentInitialization();
    return valid;
}

void FlutterWaveRePaymentState::handlePaymentInitialization()
{
    // The form has no booking or amount to pay: nothing is charged.
    CtmAlertDialog::fieldAlertDialog(CtmStrings::keyComingSoon(), CtmStrings::keyPaymentMethodComingSoon());
}
