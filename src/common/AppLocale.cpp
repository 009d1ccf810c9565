#include "AppLocale.h"

#include <QGuiApplication>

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
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        QGuiApplication::setLayoutDirection(locale.textDirection());
}
