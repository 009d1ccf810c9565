#pragma once

#include <QObject>
#include <QString>

// How the operator's HTML texts (about, cookies, terms, policies, FAQ) are
// drawn: as rich text in a QML Text, with the one house style for the page
// texts, and links opened outside the app only when they are web, e-mail or
// phone addresses. QML: the singleton `ServiceHtml` of "BusApp.Screens".
class ServiceHtml : public QObject
{
    Q_OBJECT
public:
    static ServiceHtml &instance();

    // The body style of the page texts: 16 px, near-black, line height 1.8,
    // no margins, aligned to the start of the current language's lines.
    static QString bodyStyle();
    // The current language runs right to left (Arabic).
    static bool rightToLeft();
    // Line feeds become line breaks, in the page style and the current
    // language's direction. Empty stays empty.
    Q_INVOKABLE static QString styled(const QString &html);
    // As the service wrote it (FAQ texts): no style, line feeds kept.
    Q_INVOKABLE static QString unstyled(const QString &html);
    // A tapped link: nothing for an empty address; otherwise opened outside
    // the app when its scheme allows (see CtmStrings::launchInBrowser).
    Q_INVOKABLE static void openLink(const QString &link);

private:
    ServiceHtml() = default;
};
