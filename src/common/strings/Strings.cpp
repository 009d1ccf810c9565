/*
 * Gives QML the app's texts, either as an English and Arabic pair or by field name from the
 * current language object. It keeps no texts, so each call reads the current state, and a language
 * switch is passed on as changed.
 */
#include "Strings.h"

#include "common/CtmStrings.h"
#include "common/AppGlobals.h"
#include "models/LanguageModel.h"
#include "platform/DebugLog.h"

using namespace Qt::StringLiterals;

Strings &Strings::instance()
{
    static Strings strings;
    return strings;
}

Strings::Strings()
{
    // Two-language texts fall back by language, so a language switch alone
    // changes what they show.
    connect(&AppGlobals::instance(), &AppGlobals::currentLanguageCodeChanged, this, &Strings::changed);
}

void Strings::launchInBrowser(const QString &link)
{
    CtmStrings::launchInBrowser(link, [](const QString &error) {
        if (!error.isEmpty())
            debugPrint(error);
    });
}

QString Strings::inLanguage(const QString &english, const QString &arabic) const
{
    return CtmStrings::_getStr(std::nullopt, english, arabic);
}

QString Strings::field(const QString &fieldName) const
{
    const auto *info = LanguageModel::findField(fieldName);
    if (!info) {
        debugPrint(u"Strings.field: no text field "_s + fieldName);
        return {};
    }
    // Held in a local because value refers into it. The test below is for presence, so a text that
    // is set but empty is returned as it is, without the fallback.
    const auto model = CtmStrings::languageObject();
    const auto &value = (*model).*(info->member);
    if (value)
        return *value;
    return info->fallback ? QString::fromUtf16(info->fallback) : QString();
}
