/*
 * Switches the whole process to a language and writes digits, seat labels and commas the way that
 * language shows them. apply() turns the code into a locale through localeFor(), makes it the
 * default, swaps Qt's own translators and then sets the layout direction. The display helpers keep
 * no state and take the language code on each call, so they do not depend on apply() having run.
 */
#include "AppLocale.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QPointer>
#include <QTranslator>
#include <algorithm>
#include <vector>

using namespace Qt::StringLiterals;

namespace {
// Qt's own texts (the print and file dialogs, standard buttons, the Quick
// controls' defaults), which the toolkit shows in English unless told.
void useToolkitTranslations(const QLocale &locale)
{
    // Kept between calls so that the next switch can take these out. The application object owns
    // the translators, so one may already be gone; its QPointer then reads null instead of
    // dangling.
    static std::vector<QPointer<QTranslator>> installed;
    for (const auto &translator : installed) {
        if (translator) {
            QCoreApplication::removeTranslator(translator);
            delete translator.data();
        }
    }
    installed.clear();
    auto *app = QCoreApplication::instance();
    // Tested after the removal above, so going from Arabic to English leaves just Qt's built-in
    // English texts.
    if (!app || locale.language() == QLocale::English)
        return;
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    for (const auto &catalogue : {u"qtbase"_s, u"qtdeclarative"_s}) {
        auto *translator = new QTranslator(app);
        if (translator->load(locale, catalogue, u"_"_s, folder) && QCoreApplication::installTranslator(translator))
            installed.emplace_back(translator);
        else
            delete translator;
    }
}
} // namespace

QLocale AppLocale::localeFor(const QString &languageCode)
{
    const QLocale locale(languageCode);
    if (locale.language() == QLocale::C || languageCode.isEmpty())
        return QLocale(QLocale::English);
    return locale;
}

void AppLocale::apply(const QString &languageCode)
{
    const QLocale locale = localeFor(languageCode);
    QLocale::setDefault(locale);
    useToolkitTranslations(locale);
    // A process with no application object, or one without a GUI, has no layout direction to set.
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        QGuiApplication::setLayoutDirection(locale.textDirection());
}

QString AppLocale::comma(const QString &languageCode)
{
    return languageCode == u"ar"_s ? u"،"_s : u","_s;
}

QString AppLocale::shownDigits(const QString &text, const QString &languageCode)
{
    if (languageCode != u"ar"_s)
        return text;
    QString shown = text;
    for (QChar &c : shown) {
        // '7' lies 7 above '0' and so becomes 0x0667; letters, colons and blanks stay as they are.
        if (c >= u'0' && c <= u'9')
            c = QChar(char16_t(0x0660 + (c.unicode() - u'0')));
    }
    return shown;
}

QString AppLocale::shownSeat(const QString &label, const QString &languageCode)
{
    if (languageCode != u"ar"_s || label.isEmpty())
        return label;
    const bool number = std::all_of(label.cbegin(), label.cend(), [](QChar c) {
        return c >= u'0' && c <= u'9';
    });
    if (number)
        return shownDigits(label, languageCode);
    return QChar(0x2066) + label + QChar(0x2069);
}
