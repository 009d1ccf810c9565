/*
 * Answers payment sheet calls from values a test sets and records what it was given, with each
 * answer posted to the event loop.
 */
#include "PaymentSheet.h"

#include <QTimer>

using namespace Qt::StringLiterals;

namespace {
// A zero timer runs the call after the caller has returned; it is dropped if `context` is
// destroyed first.
void later(QObject *context, std::function<void()> call)
{
    QTimer::singleShot(0, context, std::move(call));
}
} // namespace

void FakePaymentSheet::initPaymentSheet(const PaymentSheetParameters &parameters, Done done)
{
    initialised << parameters;
    m_paid = false;
    later(this, [this, done] { done(initError); });
}

void FakePaymentSheet::presentPaymentSheet(Done done)
{
    ++presented;
    // `outcome` is read when the answer runs, so a test may still change it after presenting.
    later(this, [this, done] {
        switch (outcome) {
        case Outcome::Paid:
            m_paid = true;
            return done(std::nullopt);
        case Outcome::Canceled:
            return done(PaymentSheetError{u"Canceled"_s, u"The payment flow has been canceled"_s});
        case Outcome::Declined:
            return done(PaymentSheetError{u"Failed"_s, u"Your card was declined."_s});
        }
    });
}

void FakePaymentSheet::retrievePaymentIntent(const QString &clientSecret, IntentAnswer answer)
{
    retrieved << clientSecret;
    // Fixed at the time of the call, unlike `outcome`.
    const QString status = retrievedStatus.value_or(m_paid ? u"succeeded"_s : u"requires_payment_method"_s);
    later(this, [clientSecret, status, answer] {
        answer(PaymentIntentInfo{clientSecret.section(u"_secret_"_s, 0, 0), status, 0, {}}, std::nullopt);
    });
}
