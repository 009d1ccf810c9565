// Two passengers on one app, in the real window, in English and Arabic,
// against the local booking service: the first searches, then signs out
// from the menu; the second signs in on the login page and finds the home
// page as a passenger new to the app finds it (no recent search, an empty
// form). Neither sign-out nor sign-in asks the keyring, since biometric
// sign-in was never turned on.

#include "AccountStore.h"
#include "AppScreenHarness.h"
#include "RequestRoadEndpoints.h"
#include "ServiceTestEnvironment.h"
#include "../results/ResultsTestSupport.h"

#include "Utils/DateHelper.h"
#include "common/UserPreferences.h"
#include "controllers/auth/SignInSession.h"
#include "controllers/booking/FindTicketController.h"
#include "controllers/settings/SettingController.h"
#include "local_store/DBHelper.h"
#include "platform/ControllerRegistry.h"
#include "platform/MessageHost.h"
#include "platform/Navigator.h"
#include "platform/Platform.h"
#include "platform/SecureStore.h"

#include <QtTest>

using namespace Qt::StringLiterals;
using namespace ResultsTestSupport;

namespace {
constexpr int slowMs = 30000;

// Counts every question put to it.
class CountingSecureStore : public MemorySecureStore
{
public:
    int *asked = nullptr;
    void read(const QString &key, ReadDone done) override
    {
        ++*asked;
        MemorySecureStore::read(key, std::move(done));
    }
    void write(const QString &key, const QString &value, Done done) override
    {
        ++*asked;
        MemorySecureStore::write(key, value, std::move(done));
    }
    void remove(const QString &key, Done done) override
    {
        ++*asked;
        MemorySecureStore::remove(key, std::move(done));
    }
};
} // namespace

class TestNextPassenger : public QObject
{
    Q_OBJECT

    AppScreenHarness app;
    int keyringAsked = 0;

    QQuickItem *item(const QString &name) const { return app.item(name); }

    void waitFor(const QString &name)
    {
        QTRY_VERIFY2_WITH_TIMEOUT(item(name) != nullptr, qPrintable(u"no visible "_s + name), slowMs);
    }

    void click(const QString &name)
    {
        waitFor(name);
        QVERIFY2(app.click(name), qPrintable(name));
    }

private slots:
    void initTestCase() { QVERIFY2(app.start(), "needs a display: run the tests under xvfb-run (see the README)"); }
    void cleanupTestCase() { app.stop(); }
    void cleanup()
    {
        MessageHost::instance().hideLoading();
        MessageHost::instance().closeSnackBar();
        while (Navigator::instance().top() && Navigator::instance().top()->kind != Navigator::Kind::Page)
            Navigator::instance().close(Navigator::instance().topEntryId());
        Navigator::instance().clear();
        ControllerRegistry::instance().clear();
        DBHelper::object.logout();
    }

    void secondPassengerSeesNothingOfTheFirst_data() { AppScreenHarness::languageRows(); }
    void secondPassengerSeesNothingOfTheFirst()
    {
        QFETCH(QString, language);
        ServiceTestEnvironment env;
        auto store = std::make_unique<CountingSecureStore>();
        keyringAsked = 0;
        store->asked = &keyringAsked;
        Platform::setSecureStore(std::move(store));
        QVERIFY(app.useLanguage(language));
        const auto settings = ControllerRegistry::instance().find<SettingController>();
        QVERIFY(settings);

        // The first passenger searches from the home page.
        SignInSession::start(QString::fromLatin1(RequestRoadEndpoints::demoToken),
                             QString::fromLatin1(AccountStore::demoUserId));
        QVERIFY(app.openHome());
        auto form = ControllerRegistry::instance().find<FindTicketController>();
        QVERIFY(form);
        for (const auto &area : settings->areas()) {
            if (area.id == u"1"_s)
                form->setFromLocation(area.id, area.nameOrEmpty());
            if (area.id == u"2"_s)
                form->setToLocation(area.id, area.nameOrEmpty());
        }
        form->setDepartDate(DateHelper::startOfDay(travelDay()));
        click(u"findTicketsButton"_s);
        waitFor(u"tripCard0"_s);
        QVERIFY(app.openHome());
        waitFor(u"recentSearchRow0"_s);
        QCOMPARE(settings->recentSearches().size(), 1);

        // Signs out from the menu.
        click(u"drawerButton"_s);
        click(u"drawerRow_logout"_s);
        waitFor(u"ctmDialogButton1"_s);
        QVERIFY(app.still());
        click(u"ctmDialogButton1"_s);
        waitFor(u"loginPage"_s);
        QTRY_VERIFY_WITH_TIMEOUT(!DBHelper::getToken(), slowMs);

        // The second passenger signs in on the login page.
        QVERIFY(app.type(u"identifierField"_s, QString::fromLatin1(AccountStore::secondEmail)));
        QVERIFY(app.type(u"passwordField"_s, QString::fromLatin1(AccountStore::secondPassword)));
        click(u"signInButton"_s);
        QTRY_VERIFY_WITH_TIMEOUT(item(u"findTicketPage"_s) && DBHelper::getToken(), slowMs);
        QVERIFY(DBHelper::getToken() != QString::fromLatin1(RequestRoadEndpoints::demoToken));
        QVERIFY(app.still());

        QVERIFY(!item(u"recentSearches"_s));
        QVERIFY(!item(u"recentSearchRow0"_s));
        QVERIFY(settings->recentSearches().isEmpty());
        form = ControllerRegistry::instance().find<FindTicketController>();
        QVERIFY(form);
        QVERIFY(!form->fromLocationId());
        QVERIFY(!form->toLocationId());
        QCOMPARE(keyringAsked, 0);
        QVERIFY(app.shoot(u"next-passenger-home-"_s + language));
    }
};

QTEST_MAIN(TestNextPassenger)
#include "tst_next_passenger.moc"
