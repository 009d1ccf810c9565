#include "CtmStrings.h"

#include "Strings.h"
#include "common/AppGlobals.h"
#include "models/LanguageModel.h"
#include "platform/DebugLog.h"
#include "platform/Platform.h"
#include "platform/UrlLauncher.h"

#include <QQmlEngine>
#include <QUrl>
#include <exception>

using namespace Qt::StringLiterals;

namespace {

std::shared_ptr<const LanguageModel> &record()
{
    static std::shared_ptr<const LanguageModel> model = std::make_shared<const LanguageModel>();
    return model;
}

// Links come from the service's HTML; only what another app should open for
// the passenger leaves the app (no files, no scripts, no custom schemes).
bool launchable(const QUrl &url)
{
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == u"http"_s || scheme == u"https"_s)
        return !url.host().isEmpty();
    return (scheme == u"mailto"_s || scheme == u"tel"_s) && !url.path().isEmpty();
}

} // namespace

std::shared_ptr<const LanguageModel> CtmStrings::languageObject()
{
    return record();
}

const LanguageModel &CtmStrings::current()
{
    return *record();
}

void CtmStrings::setLanguageObject(LanguageModel model)
{
    // The start applies the saved table, then the one just fetched, which is
    // nearly always the same: every text binding of every open screen, and the
    // trip results' cards, would be rebuilt for nothing (the results list
    // would lose its place while the passenger scrolls it).
    if (model == *record())
        return;
    record() = std::make_shared<const LanguageModel>(std::move(model));
    emit Strings::instance().changed();
}

QString CtmStrings::plainText(const std::optional<QString> &value, const QString &english)
{
    return value ? *value : english;
}

QString CtmStrings::_getStr(const std::optional<QString> &value, const QString &english, const QString &arabic)
{
    if (value && !value->trimmed().isEmpty())
        return *value;
    return AppGlobals::currentLanguageCode() == u"ar"_s ? arabic : english;
}

const CtmStrings::Entry *CtmStrings::findEntry(QStringView getter)
{
    for (const auto &entry : catalogue()) {
        if (entry.getter == getter)
            return &entry;
    }
    return nullptr;
}

void CtmStrings::launchInBrowser(const QString &link, std::function<void(const QString &error)> done)
{
    const auto finish = [&done](const QString &error) {
        if (done)
            done(error);
    };
    const QUrl url(link.trimmed(), QUrl::StrictMode);
    if (!launchable(url))
        return finish(u"Could not launch "_s + link);
    try {
        if (!Platform::urlLauncher().launch(url))
            return finish(u"Could not launch "_s + link);
    } catch (const std::exception &e) {
        return finish(QString::fromUtf8(e.what()));
    }
    finish({});
}

void CtmStrings::registerQmlTypes()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    qmlRegisterSingletonInstance("BusApp.Texts", 1, 0, "Strings", &Strings::instance());
}
