/*
 * Supplies the dialog's texts for the chosen language and checks the number on submit(). The title
 * and labels are computed from m_arabic at each read, so changed() is what makes bound views read
 * them again. submit() checks the text passed to it, not m_typed, and leaves either an error or a
 * number.
 */
#include "PhoneInputDialogState.h"

#include "CheckoutRecords.h"

using namespace Qt::StringLiterals;

void PhoneInputDialogState::setArabic(bool arabic)
{
    if (m_arabic == arabic)
        return;
    m_arabic = arabic;
    emit changed();
}

void PhoneInputDialogState::setInitialPhone(const QString &phone)
{
    if (m_initialPhone == phone)
        return;
    m_initialPhone = phone;
    emit changed();
}

QString PhoneInputDialogState::title() const
{
    return m_arabic ? u"رقم الهاتف مطلوب"_s : u"Phone Number Required"_s;
}

QString PhoneInputDialogState::note() const
{
    return m_arabic ? u"يرجى إدخال رقم هاتف محفظة إلكترونية مصري صحيح (مثلاً: 01012345678)"_s
                    : u"Please enter a valid Egyptian mobile wallet number (e.g., 01012345678)"_s;
}

QString PhoneInputDialogState::fieldLabel() const
{
    return m_arabic ? u"رقم الهاتف"_s : u"Phone Number"_s;
}

QString PhoneInputDialogState::cancelText() const
{
    return m_arabic ? u"إلغاء"_s : u"Cancel"_s;
}

QString PhoneInputDialogState::continueText() const
{
    return m_arabic ? u"متابعة"_s : u"Continue"_s;
}

bool PhoneInputDialogState::submit(const QString &typed)
{
    // Cleared first, so a failed check does not leave the number of an earlier successful one
    // behind.
    m_number.clear();
    if (typed.trimmed().isEmpty()) {
        m_error = m_arabic ? u"يرجى إدخال الرقم"_s : u"Please enter the number"_s;
    } else if (const auto phone = CheckoutRecords::normalizeEgyptianPhoneNumber(typed)) {
        m_error.clear();
        m_number = *phone;
    } else {
        m_error = m_arabic ? u"تنسيق الرقم غير صحيح"_s : u"Invalid phone format (must be 01XXXXXXXXX)"_s;
    }
    // One signal announces both errorText and number, so it is sent only after both are settled.
    emit errorChanged();
    return !m_number.isEmpty();
}
