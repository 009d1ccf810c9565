// The profile page, the edit-profile screen with a new photo, the password
// change and the account deletion in the real window, in English and
// Arabic, against the local booking service: a signed-in passenger edits
// the profile with a photo, changes the password and deletes the account.
// Screenshots of each step go to the test output folder.

#include "AccessibilityWalk.h"
#include "QuickItems.h"
#include "AppScreenHarness.h"
#include "ServiceTestEnvironment.h"
#include "TestSession.h"

#include "AccountStore.h"
#include "RequestRoadEndpoints.h"
#include "common/AppGlobals.h"
#include "common/AppLocale.h"
#include "common/CtmStrings.h"
#include "controllers/settings/SettingController.h"
#include "local_store/DBHelper.h"
#include "platform/ImagePicker.h"
#include "platform/MessageHost.h"
#include "platform/Platform.h"
#include "platform/PreferencesStore.h"

#include <QImage>
#include <QTemporaryDir>
#include <QColor>
#include <QtTest>

using namespace Qt::StringLiterals;

// Takes a signed-in passenger through one long flow in the real window, run once for each language
// row. The application harness and the temporary folder are shared by the rows, while the service,
// its accounts and the session are made anew inside the row. The steps build on each other: the
// edit needs the loaded profile, and the deletion ends the session that the earlier steps use.
// Results are checked on both sides, in what the window shows and in what the service's account
// store holds. Between steps the test waits for pages and popups, because a tap that comes too
// early would hit something else.
class TestAccountScreensWindow : public QObject
{
    Q_OBJECT
    AppScreenHarness app;
    // Holds the portraits and the picker's folder. QTemporaryDir deletes its directory when the
    // test object is destroyed, so the files outlast every row.
    QTemporaryDir files;

    // An upper bound, not a pause: the QTRY macros go on as soon as their condition holds. The
    // ones without a limit use Qt Test's default of five seconds.
    static constexpr int loadLimitMs = 30000;

    QString text(const QString &name) const { return app.text(name); }

    // No popup between opening and open or between closing and gone: a
    // closing sheet's dimmed area still takes taps.
    bool popupsStill() const { return ::popupsStill(app.window); }

    // Gives a failed wait something to print. The newest message is last in the history, and
    // last() must not be called on an empty list.
    static QString lastMessage()
    {
        const auto &history = MessageHost::instance().snackBarHistory();
        return history.isEmpty() ? u"no message shown"_s : history.last().title + u": "_s + history.last().message;
    }

    // Every control named in the language shown, no glyph read out, every
    // button pressable and reachable by Tab.
    void expectAccessible(const QString &screen)
    {
        QVERIFY(app.settled());
        QStringList problems;
        // The assignment sits inside the polled condition, so the walk is repeated on each poll
        // and the failure text lists what the latest walk found.
        QTRY_VERIFY2_WITH_TIMEOUT((problems = AccessibilityWalk::check(app.window)).isEmpty(),
                                  qPrintable(screen + u":\n  "_s + problems.join(u"\n  "_s)), loadLimitMs);
    }

private slots:
    void initTestCase()
    {
        // A failure in initTestCase makes Qt Test skip the test functions, so no row runs without
        // a window.
        QVERIFY2(app.start(), "needs a display: run the tests under xvfb-run (see the README)");
        QVERIFY(files.isValid());
    }

    void cleanupTestCase()
    {
        // The last row's picker points into the temporary folder; a fresh one without those paths
        // takes its place.
        ImagePicker::install(std::make_unique<ScriptedImagePicker>());
        app.stop();
    }

    void editChangeAndDelete_data() { AppScreenHarness::languageRows(); }
    void editChangeAndDelete()
    {
        QFETCH(QString, language);
        // Local to the row on purpose: the next language again expects Cairo, the demo password
        // and account 58, all of which this row changes or removes.
        ServiceTestEnvironment env;
        QVERIFY(app.useLanguage(language));
        auto &registry = ControllerRegistry::instance();
        TestSession::signIn(env.service());

        QImage picture(400, 300, QImage::Format_RGB32);
        picture.fill(QColor(u"#E67E22"_s));
        // The language is part of the name, so the row for ar writes portrait-ar.png and leaves
        // the other row's picture alone.
        const QString pictureFile = files.filePath(u"portrait-"_s + language + u".png"_s);
        QVERIFY(picture.save(pictureFile));
        auto picker = std::make_unique<ScriptedImagePicker>();
        picker->file = pictureFile;
        picker->folder = files.filePath(u"picked"_s);
        // The picker is moved away here, so its file and folder have to be set before this call.
        ImagePicker::install(std::move(picker));

        // The profile page with the sample passenger.
        auto &nav = Navigator::instance();
        // Leaves a single route at the bottom of the stack. The password change is later expected
        // to return to exactly this route.
        nav.replaceAllNamed(u"/find_ticket"_s);
        nav.pushNamed(u"/profile"_s);
        QTRY_VERIFY_WITH_TIMEOUT(app.item(u"profileName"_s), loadLimitMs);
        // The name arrives with the profile reply. Once it is shown, the city and phone rows are
        // compared without waiting.
        QTRY_COMPARE_WITH_TIMEOUT(text(u"profileName"_s), u"Demo Passenger"_s, loadLimitMs);
        QCOMPARE(app.item(u"cityRow"_s)->property("value").toString(), u"Cairo"_s);
        // The number in the language's digits.
        QCOMPARE(app.item(u"phoneRow"_s)->property("value").toString(),
                 AppLocale::shownDigits(QString::fromLatin1(RequestRoadEndpoints::demoMobile), language));
        QVERIFY(app.shoot(u"profile-"_s + language));
        expectAccessible(u"profile page"_s);

        // Edit: a new photo from the gallery sheet, a new city, saved.
        QVERIFY(app.click(u"editProfileButton"_s));
        QTRY_VERIFY_WITH_TIMEOUT(app.item(u"editProfileScreen"_s), loadLimitMs);
        QTRY_COMPARE(text(u"editCityInput"_s), u"Cairo"_s);
        QVERIFY(!app.item(u"editEmailInput"_s)->isEnabled());
        QVERIFY(app.shoot(u"edit-profile-"_s + language));
        expectAccessible(u"edit profile"_s);
        QVERIFY(app.click(u"changePhotoButton"_s));
        QTRY_VERIFY_WITH_TIMEOUT(app.item(u"pickFromGallery"_s), loadLimitMs);
        QTRY_VERIFY_WITH_TIMEOUT(popupsStill(), loadLimitMs);
        QVERIFY(app.shoot(u"photo-sheet-"_s + language));
        expectAccessible(u"photo sheet"_s);
        QVERIFY(app.click(u"pickFromGallery"_s));
        QTRY_VERIFY_WITH_TIMEOUT(!app.item(u"pickFromGallery"_s) && popupsStill(), loadLimitMs);
        // The picked picture is previewed from disk. After saving, the source is expected to be
        // the address the service stored.
        QTRY_VERIFY_WITH_TIMEOUT(app.item(u"editProfilePhoto"_s)->property("source").toUrl().isLocalFile(), loadLimitMs);
        // The typed text replaces the old one: the comparisons below expect Giza, not CairoGiza.
        QVERIFY(app.type(u"editCityInput"_s, u"Giza"_s));
        QVERIFY(app.shoot(u"edit-profile-filled-"_s + language));
        QTRY_VERIFY_WITH_TIMEOUT(popupsStill(), loadLimitMs);
        QVERIFY(app.click(u"updateProfileButton"_s));
        // Saving has to close the edit screen and show the profile page again. If it does not, the
        // last snack bar message says why.
        QTRY_VERIFY2_WITH_TIMEOUT(!app.item(u"editProfileScreen"_s) && app.item(u"profilePage"_s),
                                  qPrintable(lastMessage()), loadLimitMs);
        QTRY_COMPARE_WITH_TIMEOUT(app.item(u"cityRow"_s)->property("value").toString(), u"Giza"_s, loadLimitMs);
        // Looks in the service's own store, so that a city changed only on the screen would not
        // pass. After the deletion the same lookup must give null.
        const DemoAccount *held = env.service().accounts().findById(u"58"_s);
        QCOMPARE(held->city, u"Giza"_s);
        QVERIFY(!held->image.isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(app.item(u"profilePhoto"_s)->property("source").toUrl(), QUrl(held->image),
                                  loadLimitMs);
        QVERIFY(app.shoot(u"profile-edited-"_s + language));

        // The password: a repetition that differs is said under the field.
        nav.pushNamed(u"/change_password"_s);
        QTRY_VERIFY_WITH_TIMEOUT(app.item(u"changePasswordPage"_s), loadLimitMs);
        QVERIFY(app.type(u"oldPasswordInput"_s, QString::fromLatin1(RequestRoadEndpoints::demoPassword)));
        QVERIFY(app.type(u"newPasswordInput"_s, u"n3w pass"_s));
        // Differs from the new password only by the blank at its end, so a comparison that trimmed
        // its input would miss the mismatch.
        QVERIFY(app.type(u"repeatPasswordInput"_s, u"n3w pass "_s));
        QVERIFY(app.click(u"updatePasswordButton"_s));
        QTRY_COMPARE(text(u"repeatPasswordInputError"_s), CtmStrings::keyPasswordMismatch());
        QVERIFY(app.shoot(u"change-password-mismatch-"_s + language));
        expectAccessible(u"change password"_s);
        // The mismatch is caught in the app: no password request has reached the service.
        QVERIFY(env.service().requestsTo(u"passangers/password"_s).isEmpty());
        QVERIFY(app.type(u"repeatPasswordInput"_s, u"n3w pass"_s));
        QVERIFY(app.click(u"updatePasswordButton"_s));
        // Both the password page and the profile page below it are gone from the stack.
        QTRY_COMPARE_WITH_TIMEOUT(nav.routeNames(), QStringList{u"/find_ticket"_s}, loadLimitMs);
        QVERIFY(env.service().accounts().authenticate(QString::fromLatin1(RequestRoadEndpoints::demoEmail), u"email"_s,
                                                      u"n3w pass"_s));

        // Deletion: Other with a text, the tick, then the information dialog.
        nav.pushNamed(u"/delete-account"_s);
        QTRY_VERIFY_WITH_TIMEOUT(app.item(u"deleteAccountScreen"_s), loadLimitMs);
        QVERIFY(app.shoot(u"delete-account-"_s + language));
        expectAccessible(u"delete account"_s);
        // The password change's snack bar lies over the action bar until it goes.
        MessageHost::instance().closeSnackBar();
        // The history still holds the password change's message. Without clearing it, the wait
        // below would end before this tap has shown anything.
        MessageHost::instance().clearHistory();
        QVERIFY(app.click(u"deleteAccountButton"_s));
        QTRY_VERIFY(!MessageHost::instance().snackBarHistory().isEmpty());
        QCOMPARE(MessageHost::instance().snackBarHistory().last().message, CtmStrings::keySelectReason());
        // Tiles are counted from 0 and reasons from 1: tile 5 is stored as reasonId 6, which is
        // checked at the end.
        QVERIFY(app.click(u"reasonTile5"_s));
        QTRY_VERIFY_WITH_TIMEOUT(app.item(u"otherReasonInput"_s), loadLimitMs);
        // The field can exist before its container has opened around it. Typing waits until the
        // container is at least as high as the field.
        QTRY_VERIFY_WITH_TIMEOUT(app.item(u"otherReasonInput"_s)->parentItem()->height()
                                     >= app.item(u"otherReasonInput"_s)->height(),
                                 loadLimitMs);
        QVERIFY(app.type(u"otherReasonInput"_s, u"Moving abroad"_s));
        QVERIFY(app.shoot(u"delete-account-other-"_s + language));
        expectAccessible(u"delete account, Other"_s);
        MessageHost::instance().closeSnackBar();
        QVERIFY(app.click(u"deleteAccountButton"_s));
        QTRY_VERIFY_WITH_TIMEOUT(app.item(u"permanentlyDeleteButton"_s), loadLimitMs);
        QCOMPARE(text(u"confirmationReason"_s), u"Moving abroad"_s);
        QVERIFY(!app.item(u"permanentlyDeleteButton"_s)->isEnabled());
        // Drawn in the red accent, at half strength while disabled.
        const auto fill = [this] {
            auto *background = app.item(u"permanentlyDeleteButton"_s)->property("background").value<QQuickItem *>();
            return background ? background->property("color").value<QColor>() : QColor();
        };
        // rgb() leaves the alpha out, so the half-strength red still compares equal here and its
        // alpha is checked separately.
        QCOMPARE(fill().rgb(), QColor(0xFF, 0x52, 0x52).rgb());
        // A tolerance is needed because a colour channel holds whole steps: 128 of 255 is about
        // 0.502, not 0.5.
        QVERIFY(qAbs(fill().alphaF() - 0.5) < 0.01);
        QVERIFY(app.click(u"undoneWarningCheckBox"_s));
        QTRY_VERIFY(app.item(u"permanentlyDeleteButton"_s)->isEnabled());
        // Compares the whole colour including alpha, so the button must now be fully opaque.
        QCOMPARE(fill(), QColor(0xFF, 0x52, 0x52));
        QTRY_VERIFY_WITH_TIMEOUT(popupsStill(), loadLimitMs);
        QVERIFY(app.shoot(u"delete-account-confirm-"_s + language));
        expectAccessible(u"deletion dialog"_s);
        QVERIFY(app.click(u"permanentlyDeleteButton"_s));
        QTRY_VERIFY_WITH_TIMEOUT(!env.service().accounts().findById(u"58"_s), loadLimitMs);
        QTRY_VERIFY_WITH_TIMEOUT(text(u"ctmDialogTitle"_s) == CtmStrings::keyAccountDeleted(), loadLimitMs);
        // Read only after the dialog has appeared: by then the stored token must be gone from the
        // device too.
        QVERIFY(!DBHelper::getToken());
        QTRY_VERIFY_WITH_TIMEOUT(popupsStill(), loadLimitMs);
        QVERIFY(app.shoot(u"account-deleted-"_s + language));
        expectAccessible(u"deleted dialog"_s);
        QVERIFY(app.click(u"ctmDialogButton0"_s));
        QTRY_COMPARE_WITH_TIMEOUT(nav.routeNames(), QStringList{u"/login"_s}, loadLimitMs);
        QTRY_VERIFY_WITH_TIMEOUT(app.item(u"loginPage"_s), loadLimitMs);
        QCOMPARE(env.service().accounts().deleted().last().reasonId, 6);
        // The information dialog has faded out before the next row starts.
        QTRY_VERIFY_WITH_TIMEOUT(popupsStill(), loadLimitMs);
        QVERIFY(app.settled());
        // The navigator and the registry outlive the row. Routes are dropped first, so that no
        // screen is left when its controllers go.
        nav.clear();
        registry.clear();
    }
};

// The window needs a GUI application object, which this macro creates. The moc file is included
// below because the Q_OBJECT class is declared in a source file.
QTEST_MAIN(TestAccountScreensWindow)
#include "tst_account_screens_window.moc"
