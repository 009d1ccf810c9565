// The passenger entry screen in the app's own window, opened by the booking
// controller as checkout does, in English and Arabic: its controls and their
// names in the language of the moment, three seats filled from the keyboard
// (the signed-in passenger first), the message for an unfilled form, and a
// back that hands back and stores nothing.

#include "AppScreenHarness.h"
#include "ServiceTestEnvironment.h"
#include "TestSession.h"

#include "common/AppGlobals.h"
#include "common/AppLocale.h"
#include "common/CtmStrings.h"
#include "controllers/booking/AddMemberController.h"
#include "controllers/booking/BookingController.h"
#include "controllers/profile/ProfileController.h"
#include "platform/ControllerRegistry.h"
#include "platform/KeyValueBox.h"
#include "platform/MessageHost.h"
#include "platform/Navigator.h"
#include "platform/Platform.h"
#include "platform/PushMessaging.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QtTest>

using namespace Qt::StringLiterals;
using Json = nlohmann::ordered_json;

namespace {

QStringList storedNames()
{
    QStringList names;
    const auto list = KeyValueBox::defaultBox()->get(QString::fromLatin1(AddMemberController::membersKey));
    if (!list || !list->is_array())
        return {u"<nothing stored>"_s};
    for (const auto &entry : *list)
        names << QString::fromStdString(entry.value("name", std::string("<no name>")));
    return names;
}

} // namespace

class TestAddMemberScreen : public QObject
{
    Q_OBJECT

    AppScreenHarness app;
    QQuickWindow *window = nullptr;
    std::unique_ptr<ServiceTestEnvironment> env;
    std::shared_ptr<BookingController> booking;
    // Set when the entry closes; shared so a late close never writes into a finished test.
    std::shared_ptr<bool> closed = std::make_shared<bool>(false);

    QQuickItem *item(const QString &name) const { return app.item(name); }
    QString textOf(const QString &name) const { return app.text(name); }
    bool settled() { return app.settled(); }
    void screenshot(const QString &name) { QVERIFY2(app.shoot(name), qPrintable(name)); }

    AddMemberController *controller() const
    {
        return ControllerRegistry::instance().find<AddMemberController>().get();
    }

    // Types into the control that has the keyboard focus.
    void type(const QString &text) { app.typeKeys(text); }
    void focus(const QString &name) { QVERIFY2(app.focus(name), qPrintable(name)); }

    // A fresh service and app state in `language`, signed in as the sample
    // passenger with the profile loaded, on the home page.
    void startIn(const QString &language)
    {
        booking.reset();
        env.reset();
        env = std::make_unique<ServiceTestEnvironment>();
        Platform::setPushMessaging(std::make_unique<LocalPushMessaging>());
        QVERIFY(app.useLanguage(language));
        QVERIFY(app.openHome());
        auto &registry = ControllerRegistry::instance();
        QVERIFY(!TestSession::signIn(env->service()).isEmpty());
        auto profile = registry.putIfAbsent<ProfileController>([] { return std::make_shared<ProfileController>(); });
        profile->ensureLoaded();
        QTRY_VERIFY_WITH_TIMEOUT(profile->isLoaded(), 15000);
        booking = registry.putIfAbsent<BookingController>([] { return std::make_shared<BookingController>(); });
        MessageHost::instance().closeSnackBar();
        MessageHost::instance().clearHistory();
    }

    // Opens the entry for `seats` passengers the way checkout does. With
    // `quickLoads` the screen finds a controller whose loads wait 10 ms, and
    // this returns once both of them (at creation, after the first frame)
    // have looked at the store.
    void open(int seats, bool quickLoads = false)
    {
        std::unique_ptr<QSignalSpy> loads;
        if (quickLoads) {
            auto quick = std::make_shared<AddMemberController>();
            quick->setLoadDelayMs(10);
            loads = std::make_unique<QSignalSpy>(quick.get(), &AddMemberController::loadFinished);
            ControllerRegistry::instance().put(quick);
        }
        booking->setTicketCount(seats);
        *closed = false;
        booking->addMembers([flag = closed] { *flag = true; });
        QTRY_VERIFY(item(u"addMemberScreen"_s));
        QTRY_VERIFY(controller());
        if (loads)
            QTRY_COMPARE_WITH_TIMEOUT(loads->size(), 2, 30000);
        QVERIFY(settled());
    }

    static void languages() { AppScreenHarness::languageRows(); }

private slots:
    void initTestCase()
    {
        QVERIFY2(app.start(), "needs a display: run the tests under xvfb-run (see the README)");
        window = app.window;
    }

    void cleanupTestCase()
    {
        booking.reset();
        app.stop();
        env.reset();
        AppGlobals::setCurrentLanguageCode(u"en"_s);
        AppLocale::apply(u"en"_s);
    }

    void cleanup() { MessageHost::instance().closeSnackBar(); }

    // Three seats, three forms: the signed-in passenger's first, then two
    // typed from the keyboard; an unfilled form is refused with its message.
    void threeSeatsFromTheKeyboard_data() { languages(); }
    void threeSeatsFromTheKeyboard()
    {
        QFETCH(QString, language);
        startIn(language);
        open(3);
        // The texts are the service's for this language, not the defaults.
        QCOMPARE(CtmStrings::keyFullName() == u"Full Name"_s, language == u"en");

        QCOMPARE(textOf(u"addMemberTitle"_s), CtmStrings::addMember() + u' ');
        const QList<std::pair<QString, QString>> names = {
            {u"backButton"_s, CtmStrings::buttonTextNameBack()},
            {u"memberNameField"_s, CtmStrings::keyFullName()},
            {u"memberMobileField"_s, CtmStrings::keyMobileNumber()},
            {u"saveMemberButton"_s, CtmStrings::updateMember()},
        };
        for (const auto &[name, expected] : names) {
            QQuickItem *control = item(name);
            QVERIFY2(control, qPrintable(name));
            QVERIFY2(!expected.trimmed().isEmpty(), qPrintable(name));
            QCOMPARE(accessibleName(control), expected);
            QVERIFY2(control->property("activeFocusOnTab").toBool(), qPrintable(name));
        }
        // Mirrored in Arabic: the back arrow sits at the right.
        const qreal backX = item(u"backButton"_s)->mapToScene({0, 0}).x();
        QCOMPARE(backX > window->width() / 2, language == u"ar");

        // The first seat is the signed-in passenger, from the profile.
        // One sentence, not the service's plural word for members pieced
        // together ("Passengers 1 Details").
        // The seat's number in the language's digits.
        const auto heading = [&language](int seat) {
            return CtmStrings::keyPassengerDetailsHeading().arg(AppLocale::shownDigits(QString::number(seat), language));
        };
        QCOMPARE(textOf(u"memberHeading"_s), heading(1));
        if (language == u"en")
            QCOMPARE(textOf(u"memberHeading"_s), u"Passenger 1 details"_s);
        QCOMPARE(textOf(u"memberNameField"_s), u"Demo"_s);
        QCOMPARE(textOf(u"memberMobileField"_s), u"01000000001"_s);
        // Filled in, each field still shows its label above it.
        for (const auto &[field, label] : {std::pair{u"memberNameField"_s, CtmStrings::keyFullName()},
                                           std::pair{u"memberMobileField"_s, CtmStrings::keyMobileNumber()}}) {
            QQuickItem *shown = item(QString(field).replace(u"Field"_s, u"Label"_s));
            QVERIFY2(shown, qPrintable(field));
            QCOMPARE(shown->property("text").toString(), label);
            QVERIFY(shown->mapToScene({0, shown->height()}).y() <= item(field)->mapToScene({0, 0}).y() + 1);
        }
        QCOMPARE(textOf(u"saveMemberButton"_s), CtmStrings::updateMember());
        screenshot(u"add-member-1-"_s + language);
        focus(u"saveMemberButton"_s);
        QTest::keyClick(window, Qt::Key_Space);

        // The second seat: a fresh form, refused while empty.
        QTRY_COMPARE(textOf(u"memberHeading"_s), heading(2));
        QCOMPARE(textOf(u"memberNameField"_s), QString());
        QCOMPARE(textOf(u"memberMobileField"_s), QString());
        QCOMPARE(textOf(u"saveMemberButton"_s), CtmStrings::addMember());
        QCOMPARE(accessibleName(item(u"saveMemberButton"_s)), CtmStrings::addMember());
        focus(u"saveMemberButton"_s);
        QTest::keyClick(window, Qt::Key_Return);
        QTRY_VERIFY(item(u"snackBar"_s));
        QCOMPARE(textOf(u"snackBarMessage"_s), QString::fromLatin1(AddMemberController::fillDetailsText));
        QCOMPARE(textOf(u"memberHeading"_s), heading(2));
        QVERIFY(!*closed);
        MessageHost::instance().closeSnackBar();

        const QString second = language == u"ar" ? u"منى عادل"_s : u"Mona Adel"_s;
        focus(u"memberNameField"_s);
        type(second);
        QTest::keyClick(window, Qt::Key_Tab);
        QTRY_VERIFY(item(u"memberMobileField"_s)->hasActiveFocus());
        type(u"01222222222"_s);
        screenshot(u"add-member-2-"_s + language);
        QTest::keyClick(window, Qt::Key_Return);

        // The last seat completes the booking's list.
        QTRY_COMPARE(textOf(u"memberHeading"_s), heading(3));
        QCOMPARE(textOf(u"saveMemberButton"_s), CtmStrings::completeBooking());
        QCOMPARE(accessibleName(item(u"saveMemberButton"_s)), CtmStrings::completeBooking());
        focus(u"memberNameField"_s);
        type(u"Omar"_s);
        QTest::keyClick(window, Qt::Key_Tab);
        QTRY_VERIFY(item(u"memberMobileField"_s)->hasActiveFocus());
        type(u"01333333333"_s);
        QTest::keyClick(window, Qt::Key_Tab);
        QTRY_VERIFY(item(u"saveMemberButton"_s)->hasActiveFocus());
        QVERIFY(!*closed);
        QTest::keyClick(window, Qt::Key_Space);

        QTRY_VERIFY(*closed);
        QTRY_VERIFY(!item(u"addMemberScreen"_s));
        QCOMPARE(booking->passengerCount(), 3);
        QStringList got;
        QStringList mobiles;
        for (const auto &member : booking->passengers()) {
            got << member.name.value_or(QString());
            mobiles << member.mobile.value_or(QString());
        }
        QCOMPARE(got, (QStringList{u"Demo"_s, second, u"Omar"_s}));
        QCOMPARE(mobiles, (QStringList{u"01000000001"_s, u"01222222222"_s, u"01333333333"_s}));
        QCOMPARE(storedNames(), got);
    }

    // Keys that arrive in a burst, as a screen reader's bridge hands them on
    // once the reader has seen them: the button's key and what was typed
    // after it are all queued before the first is handled. What follows the
    // button belongs to the next seat's form, in the order it was typed.
    void keysTypedAheadGoToTheNextForm_data() { languages(); }
    void keysTypedAheadGoToTheNextForm()
    {
        QFETCH(QString, language);
        startIn(language);
        open(2);
        QCOMPARE(textOf(u"memberNameField"_s), u"Demo"_s);
        focus(u"saveMemberButton"_s);
        const auto post = [this](QEvent::Type type, int key, const QString &text) {
            QCoreApplication::postEvent(window, new QKeyEvent(type, key, Qt::NoModifier, text));
        };
        const auto postClick = [&post](int key, const QString &text = {}) {
            post(QEvent::KeyPress, key, text);
            post(QEvent::KeyRelease, key, text);
        };
        postClick(Qt::Key_Space, u" "_s);
        for (const QChar c : u"Mona"_s)
            postClick(Qt::Key_unknown, c);
        postClick(Qt::Key_Tab);
        for (const QChar c : u"01222222222"_s)
            postClick(Qt::Key_unknown, c);
        postClick(Qt::Key_Return);

        QTRY_VERIFY(*closed);
        QStringList got;
        QStringList mobiles;
        for (const auto &member : booking->passengers()) {
            got << member.name.value_or(QString());
            mobiles << member.mobile.value_or(QString());
        }
        QCOMPARE(got, (QStringList{u"Demo"_s, u"Mona"_s}));
        QCOMPARE(mobiles, (QStringList{u"01000000001"_s, u"01222222222"_s}));
    }

    // Back from the header's arrow: the typed change is dropped, nothing is
    // handed back and the stored list stays as it was.
    void backKeepsEverything_data() { languages(); }
    void backKeepsEverything()
    {
        QFETCH(QString, language);
        startIn(language);
        const Json stored = Json::array({
            {{"id", "1001"}, {"name", "Stored 1"}, {"mobile", "01000000011"}, {"age", nullptr}, {"ticketEmail", nullptr}},
            {{"id", "1002"}, {"name", "Stored 2"}, {"mobile", "01000000012"}, {"age", nullptr}, {"ticketEmail", nullptr}},
        });
        KeyValueBox::defaultBox()->put(QString::fromLatin1(AddMemberController::membersKey), stored);
        open(2, true);
        // The stored passengers take the profile's place once they are read.
        QCOMPARE(textOf(u"memberNameField"_s), u"Stored 1"_s);
        QCOMPARE(textOf(u"saveMemberButton"_s), CtmStrings::updateMember());
        focus(u"memberNameField"_s);
        type(u" Changed"_s);
        QTRY_COMPARE(controller()->name(), u"Stored 1 Changed"_s);
        focus(u"backButton"_s);
        QTest::keyClick(window, Qt::Key_Space);
        QTRY_VERIFY(*closed);
        QTRY_VERIFY(!item(u"addMemberScreen"_s));
        QCOMPARE(Navigator::instance().currentRoute(), u"/find_ticket"_s);
        QCOMPARE(booking->passengerCount(), 0);
        QCOMPARE(storedNames(), (QStringList{u"Stored 1"_s, u"Stored 2"_s}));
    }
};

QTEST_MAIN(TestAddMemberScreen)
#include "tst_add_member_screen.moc"
