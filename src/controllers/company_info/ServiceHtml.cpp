#include "ServiceHtml.h"

#include "common/CtmStrings.h"
#include "platform/DebugLog.h"

using namespace Qt::StringLiterals;

ServiceHtml &ServiceHtml::instance()
{
    static ServiceHtml html;
    return html;
}

QString ServiceHtml::bodyStyle()
{
    return u"font-size: 16px; font-family: 'Inter'; color: #212121; text-align: right; line-height: 180%; "
           "margin: 0px; padding: 0px;"_s;
}

QString ServiceHtml::styled(const QString &html)
{
    if (html.isEmpty())
        return {};
    QString body = html;
    body.replace(u"\n"_s, u"<br>"_s);
    // The rich-text engine takes the direction from the block, not the style sheet.
    return u"<html><body style=\""_s + bodyStyle() + u"\"><div dir=\"rtl\" align=\"right\">"_s + body
        + u"</div></body></html>"_s;
}

QString ServiceHtml::unstyled(const QString &html)
{
    return html;
}

void ServiceHtml::openLink(const QString &link)
{
    if (link.trimmed().isEmpty())
        return;
    CtmStrings::launchInBrowser(link, [](const QString &error) {
        if (!error.isEmpty())
            debugPrint(error);
    });
}
