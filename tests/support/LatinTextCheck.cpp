/*
 * Gathers the strings a window shows or tells a screen reader and reports those that still read as
 * English. check() makes two passes, one over the visual item tree and one over the accessibility
 * tree. Both hand each string to report(), which lets isLatinSentence() decide and appends to one
 * shared problem list.
 */
#include "LatinTextCheck.h"

#include <QAccessible>
#include <QFont>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>

namespace LatinTextCheck {
namespace {

const QString iconFont = QStringLiteral("Material Icons");

// The ranges are the Arabic block, its supplement and the two presentation-form blocks. They also
// hold Arabic digits and punctuation, so a text whose only Arabic character is the comma U+060C
// counts as Arabic too.
bool hasArabicLetter(const QString &text)
{
    for (const QChar c : text) {
        const char32_t u = c.unicode();
        if ((u >= 0x0600 && u <= 0x06FF) || (u >= 0x0750 && u <= 0x077F) || (u >= 0xFB50 && u <= 0xFDFF)
            || (u >= 0xFE70 && u <= 0xFEFF))
            return true;
    }
    return false;
}

// Follows QObject parents, not visual ones, up to the nearest that has a name, giving for example
// "QQuickText fare in ticketPage".
QString where(const QObject *object)
{
    QString what = QString::fromLatin1(object->metaObject()->className());
    if (!object->objectName().isEmpty())
        what += QLatin1Char(' ') + object->objectName();
    for (const QObject *up = object->parent(); up; up = up->parent()) {
        if (!up->objectName().isEmpty())
            return what + QStringLiteral(" in ") + up->objectName();
    }
    return what;
}

void report(const QString &text, const QString &kind, const QObject *object, const QStringList &allowed,
            QStringList &problems)
{
    // simplified() folds line breaks, so a problem stays on one line. The three-argument arg()
    // fills all places at once, so a "%3" inside the shown text is left as it is.
    if (isLatinSentence(text, allowed))
        problems << QStringLiteral("%1 \"%2\": %3").arg(kind, text.simplified(), where(object));
}

void collectTexts(QQuickItem *item, const QStringList &allowed, QStringList &problems)
{
    // A hidden or fully transparent item ends the descent, since nothing under it is drawn either.
    if (!item || !item->isVisible() || item->opacity() <= 0.0)
        return;
    const QVariant font = item->property("font");
    const bool icon = font.isValid() && font.value<QFont>().family() == iconFont;
    // Only the icon item's own strings are skipped; its children are still walked below.
    if (!icon) {
        for (const char *name : {"text", "placeholderText", "title"}) {
            // An item without the property yields an invalid QVariant, which fails the type test,
            // so the same three names can be tried on every kind of item.
            const QVariant value = item->property(name);
            if (value.typeId() == QMetaType::QString)
                report(value.toString(), QString::fromLatin1(name), item, allowed, problems);
        }
    }
    for (QQuickItem *child : item->childItems())
        collectTexts(child, allowed, problems);
}

// Interfaces without an object report nothing themselves, but their children are still visited.
// The depth limit bounds the recursion.
void collectNames(QAccessibleInterface *iface, const QStringList &allowed, QStringList &problems, int depth)
{
    if (!iface || !iface->isValid() || depth > 200)
        return;
    auto *item = qobject_cast<QQuickItem *>(iface->object());
    if (item && !item->isVisible())
        return;
    if (QObject *object = iface->object()) {
        report(iface->text(QAccessible::Name), QStringLiteral("accessible name"), object, allowed, problems);
        report(iface->text(QAccessible::Description), QStringLiteral("accessible description"), object, allowed,
               problems);
    }
    for (int i = 0; i < iface->childCount(); ++i)
        collectNames(iface->child(i), allowed, problems, depth + 1);
}

} // namespace

// An entry excuses a text only where its full wording occurs, apart from case: "Good value."
// includes the full stop, so "Good value" without it would still be reported.
QStringList allowedNames()
{
    return {// Operators.
            QStringLiteral("Nile Express"), QStringLiteral("Delta Lines"), QStringLiteral("Red Sea Coaches"),
            QStringLiteral("Pharaoh Travel"), QStringLiteral("Sinai Star"),
            // Places as a booking record keeps them.
            QStringLiteral("Sharm El Sheikh"), QStringLiteral("Port Said"), QStringLiteral("Beni Suef"),
            QStringLiteral("Marsa Matrouh"), QStringLiteral("El Alamein"), QStringLiteral("Marsa Alam"),
            QStringLiteral("Kafr El Sheikh"),
            // The sample passenger's own name and street, as entered.
            QStringLiteral("Demo Passenger"), QStringLiteral("Tahrir Square"),
            // Payment brands.
            QStringLiteral("Meeza QR"), QStringLiteral("PayPal"), QStringLiteral("FlutterWave"),
            QStringLiteral("Razorpay"),
            // Passengers' reviews, in the words they wrote them.
            QStringLiteral("Clean bus, on time."), QStringLiteral("Comfortable seats."),
            QStringLiteral("Friendly driver."), QStringLiteral("Left on time and the seats were clean."),
            QStringLiteral("Good value."), QStringLiteral("Helpful staff at the stand."),
            QStringLiteral("Spacious VIP seats."), QStringLiteral("Smooth trip to Sinai."),
            QStringLiteral("Good snacks on board.")};
}

bool isLatinSentence(const QString &text, const QStringList &allowed)
{
    if (hasArabicLetter(text))
        return false;
    static const QRegularExpression mail(QStringLiteral(R"([\w.+-]+@[\w-]+(\.[\w-]+)+)"));
    static const QRegularExpression web(QStringLiteral(R"(\b(https?://|www\.)\S+)"),
                                        QRegularExpression::CaseInsensitiveOption);
    // The lookarounds reject letters that touch a digit, underscore or apostrophe, so "BUS123" and
    // "don't" add no word.
    static const QRegularExpression word(QStringLiteral(R"((?<![\w'])[A-Za-z]{3,}(?![\w']))"));
    QString rest = text;
    rest.remove(mail);
    rest.remove(web);
    for (const QString &name : allowed)
        rest.remove(name, Qt::CaseInsensitive);
    int words = 0;
    for (auto it = word.globalMatch(rest); it.hasNext(); it.next())
        ++words;
    return words >= 2;
}

QStringList check(QQuickWindow *window, const QStringList &allowed)
{
    if (!window)
        return {QStringLiteral("no window")};
    QStringList problems;
    collectTexts(window->contentItem(), allowed, problems);
    QAccessible::setActive(true);
    collectNames(QAccessible::queryAccessibleInterface(window), allowed, problems, 0);
    // Lines are equal when kind, text and place all agree, as for one label repeated in the rows
    // of a list.
    problems.removeDuplicates();
    return problems;
}

} // namespace LatinTextCheck
