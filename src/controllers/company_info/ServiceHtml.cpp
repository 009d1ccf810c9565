/*
 * Wraps service texts in a styled, direction-aware HTML page and passes tapped links to the
 * browser helper. The functions keep no state: styled() asks for the current language on each
 * call, so a text built before a language change keeps its old direction.
 */
#include "ServiceHtml.h"

#include "common/AppGlobals.h"
#include "common/AppLocale.h"
#include "common/CtmStrings.h"
#include "platform/DebugLog.h"

using namespace Qt::StringLiterals;

ServiceHtml &ServiceHtml::instance()
{
    static ServiceHtml html;
    return html;
}

bool ServiceHtml::rightToLeft()
{
    return AppLocale::localeFor(AppGlobals::currentLanguageCode()).textDirection() == Qt::RightToLeft;
}

QString ServiceHtml::bodyStyle()
{
    const QString align = rightToLeft() ? u"right"_s : u"left"_s;
    return u"font-size: 16px; font-family: 'Inter'; color: #212121; text-align: "_s + align
        + u"; line-height: 180%; margin: 0px; padding: 0px;"_s;
}

QString ServiceHtml::styled(const QString &html)
{
    if (html.isEmpty())
        return {};
    QString body = html;
    // HTML collapses a plain line feed into a space; "a\nb" becomes "a<br>b" and keeps its break.
    body.replace(u"\n"_s, u"<br>"_s);
    // The rich-text engine takes the direction from the block, not the style
    // sheet; English laid out right to left would put its full stops first.
    const bool rtl = rightToLeft();
    return u"<html><body style=\""_s + bodyStyle() + u"\"><div dir=\""_s + (rtl ? u"rtl"_s : u"ltr"_s)
        + u"\" align=\""_s + (rtl ? u"right"_s : u"left"_s) + u"\">"_s + body + u"</div></body></html>"_s;
}

QString ServiceHtml::unstyled(const QString &html)
{
    return html;
}

void ServiceHtml::openLink(const QString &link)
{
    if (link.trimmed().isEmpty())
        return;
    // A failed launch is only logged here; the passenger gets no message from this callback.
    CtmStrings::launchInBrowser(link, [](const QString &error) {
        if (!error.isEmpty())
            debugPrint(error);
    });
}
