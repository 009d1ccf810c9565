#include "LanguageController.h"

#include "controllers/booking/BookingController.h"

#include "common/AppGlobals.h"
#include "common/AppLocale.h"
#include "common/CtmAlertDialog.h"
#include "common/CtmStrings.h"
#include "common/RestApiStatus.h"
#include "controllers/settings/SettingController.h"
#include "local_store/DBHelper.h"
#include "platform/ControllerRegistry.h"
#include "platform/DebugLog.h"
#include "platform/Navigator.h"
#include "repository/Repository.h"

#include <QPointer>

using namespace Qt::StringLiterals;

void LanguageController::onInit()
{
    _loadSavedLanguage();
}

void LanguageController::_loadSavedLanguage()
{
    QPointer<LanguageController> self(this);
    m_preferences.getLanguageCode([self](std::optional<QString> code, QString) {
        if (self)
            self->selectLanguage(code && *code == u"ar"_s ? 1 : 0);
    });
}

void LanguageController::selectLanguage(int index)
{
    if (m_selectedIndex == index)
        return;
    m_selectedIndex = index;
    emit selectedIndexChanged();
}

void LanguageController::applyLanguage(Done done)
{
    const QString code = codeFor(m_selectedIndex);
    AppGlobals::setCurrentLanguageCode(code);
    // Dates follow at once: Qt's locale data needs no loading.
    QLocale::setDefault(AppLocale::localeFor(code));

    QPointer<LanguageController> self(this);
    UserPreferences::getUserId([self, code, done = std::move(done)](std::optional<QString> userId, QString) mutable {
        if (!self)
            return;
        // The passenger's record is only updated while someone is signed in.
        if (!userId || userId->isEmpty() || !DBHelper::getToken())
            return self->finishLocally(code, {}, std::move(done));
        const nlohmann::ordered_json body = {{"user_id", userId->toStdString()}, {"language", code.toStdString()}};
        Repository::updateLangRep(body, self, [self, code, done = std::move(done)](const HttpResult &reply) mutable {
            if (!self)
                return;
            QString error;
            if (!reply) {
                error = RestApiStatus::friendlyError(reply.error());
            } else {
                try {
                    const auto decoded = RestApiStatus::decodeBody(*reply, u"language"_s);
                    if (!decoded.is_object())
                        error = CtmStrings::_getStr(std::nullopt, u"Could not read server response (HTTP %1). Please try again."_s, u"تعذرت قراءة رد الخادم (HTTP %1). يرجى المحاولة مرة أخرى."_s).arg(reply->statusCode);
                } catch (const std::exception &) {
                    error = RestApiStatus::friendlyError(std::current_exception());
                }
            }
            self->finishLocally(code, error, std::move(done));
        });
    });
}

void LanguageController::finishLocally(const QString &code, const QString &serviceError, Done done)
{
    QPointer<LanguageController> self(this);
    m_preferences.setLanguageCode(code, [self, code, serviceError, done = std::move(done)](QString saveError) {
        if (!saveError.isEmpty())
            debugPrint(u"Saving the language failed: "_s + saveError);
        if (auto settings = ControllerRegistry::instance().find<SettingController>()) {
            const QString textsError = settings->getLocalData();
            if (!textsError.isEmpty())
                debugPrint(u"Language strings could not be switched: "_s + textsError);
            // The place names come in the request's language: without a new
            // list the sheet would search names of the old one.
            settings->countryWiseAreaLocationCTR();
            // So do the app's name and title: the title bar, the menu and the
            // ticket would keep the old language's until the next start.
            settings->appSettingsCTR();
        }
        // So are the offers' titles and routes: the home page's strip would
        // keep the old language's until the app restarted.
        if (auto booking = ControllerRegistry::instance().find<BookingController>())
            booking->getOfferListAPI();
        AppLocale::apply(code);
        if (done)
            done(serviceError);
    });
}

void LanguageController::confirmLanguage(int index)
{
    QPointer<LanguageController> self(this);
    CtmAlertDialog::showConfirmationDialog(
        CtmStrings::keyUpdateLanguage(), CtmStrings::keyChangeLangMsg(), CtmStrings::keyYes(), [self, index] {
            if (!self)
                return;
            self->selectLanguage(index);
            self->applyLanguage([](const QString &error) {
                // The app has switched; the service keeps the old language
                // for now, which the passenger is told.
                if (!error.isEmpty())
                    CtmAlertDialog::apiServerErrorAlertDialog(CtmStrings::alert(), error);
                Navigator::instance().replaceAllNamed(u"/splash_screen"_s);
            });
        });
}
