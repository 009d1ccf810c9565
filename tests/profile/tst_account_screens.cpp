// The profile page, the edit-profile screen, the password change and the
// account deletion against the local booking service over real HTTP: what
// each sends, what the service then holds, and what the passenger is shown
// when the service refuses, the connection drops or the reply is unreadable.

#include "ServiceTestEnvironment.h"
#include "ServiceEnvelope.h"
#include "TestSession.h"

#include "AccountStore.h"
#include "BookingStore.h"
#include "MultipartForm.h"
#include "RequestRoadEndpoints.h"
#include "RouteGenerator.h"

#include "common/AppGlobals.h"
#include "common/CtmAlertDialog.h"
#include "common/CtmStrings.h"
#include "common/UserPreferences.h"
#include "controllers/auth/SignInSession.h"
#include "controllers/booking/BookingController.h"
#include "controllers/booking/FindTicketController.h"
#include "controllers/profile/ChangePasswordPageState.h"
#include "controllers/profile/DeleteAccountScreenState.h"
#include "controllers/profile/EditProfileScreenState.h"
#include "controllers/profile/ProfileController.h"
#include "controllers/profile/ProfilePageState.h"
#include "local_store/DBHelper.h"
#include "platform/ControllerRegistry.h"
#include "platform/ImagePicker.h"
#include "platform/KeyValueBox.h"
#include "platform/MessageHost.h"
#include "platform/Navigator.h"
#include "repository/Repository.h"

#include <QImage>
#include <QSignalSpy>
#include <QtTest>

using namespace Qt::StringLiterals;
using Json = nlohmann::ordered_json;
using Input = EditProfileScreenState::Input;

namespace {

const MessageHost::SnackBar *lastSnackBar()
{
    const auto &history = MessageHost::instance().snackBarHistory();
    return history.isEmpty() ? nullptr : &history.last();
}

QString noInternet()
{
    return CtmStrings::keyNoInternet() + u". "_s + CtmStrings::keyCheckInternet();
}

Input validInput()
{
    return {u"Mona"_s, u"Ali"_s, u"01012345678"_s, u"3 Nile St"_s, u"Giza"_s};
}

// A table row's "no script": the service answers itself.
ScriptedReply serviceItself()
{
    ScriptedReply reply;
    reply.status = 0;
    return reply;
}

ScriptedImagePicker *installPicker()
{
    static QTemporaryDir photos; // the re-encoded photos, kept out of the user's cache
    auto picker = std::make_unique<ScriptedImagePicker>();
    picker->folder = photos.path();
    auto *raw = picker.get();
    ImagePicker::install(std::move(picker));
    return raw;
}
} // namespace

class TestAccountScreens : public QObject
{
    Q_OBJECT

    QTemporaryDir m_files;

    // A real photo of the given size, as a gallery would hold it.
    QString photoFile(const QString &name, int width = 640, int height = 480)
    {
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(QColor(u"#3498DB"_s));
        const QString path = m_files.filePath(name);
        image.save(path);
        return path;
    }

    // The profile page with the registered controller loaded, and the edit
    // screen pushed over it as its Edit button does.
    struct EditSetup
    {
        std::unique_ptr<ProfilePageState> page;
        int entry = -1;
        std::unique_ptr<EditProfileScreenState> screen;
    };
    EditSetup openEdit()
    {
        EditSetup setup;
        Navigator::instance().replaceAllNamed(u"/profile"_s);
        setup.page = std::make_unique<ProfilePageState>();
        [&] { QTRY_VERIFY_WITH_TIMEOUT(setup.page->isLoaded(), 15000); }();
        setup.entry = setup.page->openEdit();
        const auto *entry = Navigator::instance().entry(setup.entry);
        setup.screen = std::make_unique<EditProfileScreenState>();
        if (entry) {
            setup.screen->setController(entry->screen.properties.value(u"controller"_s).value<QObject *>());
            setup.screen->setZipCode(entry->screen.properties.value(u"zipCode"_s).toString());
        }
        return setup;
    }

    // A photo picked from the gallery; true once the screen has it.
    static bool pickPhotoAndWait(EditProfileScreenState &screen)
    {
        QSignalSpy photoChanged(&screen, &EditProfileScreenState::photoChanged);
        screen.pickImage(1);
        return photoChanged.wait(15000);
    }

    static bool saveAndWait(EditProfileScreenState &screen, const Input &input, int entry, bool *saved = nullptr)
    {
        QSignalSpy finished(&screen, &EditProfileScreenState::saveFinished);
        if (!screen.updateProfile(input, entry))
            return false;
        if (!finished.wait(15000))
            return false;
        if (saved)
            *saved = finished.first().first().toBool();
        return true;
    }

    // The reason of row `reason` picked with nothing typed, the deletion
    // ticked and asked for, and the screen's verdict once it finished.
    static void deleteFor(DeleteAccountScreenState &screen, int reason, std::optional<bool> &verdict)
    {
        screen.select(reason);
        QVERIFY(screen.onDeletePressed(QString()));
        screen.setConfirmed(true);
        MessageHost::instance().clearHistory();
        QSignalSpy finished(&screen, &DeleteAccountScreenState::finished);
        QVERIFY(screen.confirmDeletion());
        QVERIFY(finished.wait(15000));
        verdict = finished.first().first().toBool();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_files.isValid());
        Navigator::instance().setRouteResolver(&RouteGenerator::generatorRoute);
    }

    void cleanup()
    {
        ImagePicker::install(std::make_unique<ScriptedImagePicker>());
        MessageHost::instance().hideLoading();
        Navigator::instance().clear();
        ControllerRegistry::instance().clear();
    }

    // The edit form's rules, each field's message in table order.
    void editFieldRules_data()
    {
        QTest::addColumn<Input>("input");
        QTest::addColumn<QString>("message");
        const auto with = [](auto change) {
            Input input = validInput();
            change(input);
            return input;
        };
        QTest::newRow("all valid") << validInput() << QString();
        QTest::newRow("blanks pass as names") << with([](Input &i) { i.firstName = u"  "_s; i.lastName = u" "_s; })
                                              << QString();
        QTest::newRow("no first name") << with([](Input &i) { i.firstName.clear(); }) << CtmStrings::plzEnterFirstName();
        QTest::newRow("no last name") << with([](Input &i) { i.lastName.clear(); }) << CtmStrings::plzEnterLastName();
        QTest::newRow("no mobile") << with([](Input &i) { i.mobile.clear(); }) << CtmStrings::plzEnterValidPhone();
        QTest::newRow("ten digits") << with([](Input &i) { i.mobile = u"0101234567"_s; })
                                    << CtmStrings::enterYourValidPhoneNumber();
        QTest::newRow("twelve digits") << with([](Input &i) { i.mobile = u"010123456789"_s; })
                                       << CtmStrings::enterYourValidPhoneNumber();
        QTest::newRow("leading plus") << with([](Input &i) { i.mobile = u"+2010123456"_s; })
                                      << CtmStrings::enterYourValidPhoneNumber();
        QTest::newRow("inner blank") << with([](Input &i) { i.mobile = u"0101234 5678"_s; })
                                     << CtmStrings::enterYourValidPhoneNumber();
        QTest::newRow("no address") << with([](Input &i) { i.address.clear(); }) << CtmStrings::plzEnterAddress();
        QTest::newRow("no city") << with([](Input &i) { i.city.clear(); }) << CtmStrings::plzEnterCity();
        QTest::newRow("first problem first") << with([](Input &i) { i.lastName.clear(); i.city.clear(); })
                                             << CtmStrings::plzEnterLastName();
    }
    void editFieldRules()
    {
        QFETCH(Input, input);
        QFETCH(QString, message);
        QCOMPARE(EditProfileScreenState::firstProblem(input), message);
    }

    void passwordFieldRules_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("repeated");
        QTest::addColumn<QString>("passwordMessage");
        QTest::addColumn<QString>("repeatedMessage");
        QTest::newRow("same") << u"n3w pass"_s << u"n3w pass"_s << QString() << QString();
        QTest::newRow("trailing blank differs") << u"n3w pass"_s << u"n3w pass "_s << QString()
                                                << CtmStrings::keyPasswordMismatch();
        QTest::newRow("letter case differs") << u"Pass"_s << u"pass"_s << QString() << CtmStrings::keyPasswordMismatch();
        QTest::newRow("both empty") << QString() << QString() << CtmStrings::plzEnterYPassword()
                                    << CtmStrings::plzEnterYPassword();
        QTest::newRow("blanks only are a password") << u"  "_s << u"  "_s << QString() << QString();
    }
    void passwordFieldRules()
    {
        QFETCH(QString, password);
        QFETCH(QString, repeated);
        QFETCH(QString, passwordMessage);
        QFETCH(QString, repeatedMessage);
        QCOMPARE(ChangePasswordPageState::newPasswordProblem(password), passwordMessage);
        QCOMPARE(ChangePasswordPageState::repeatedProblem(repeated, password), repeatedMessage);
    }

    void profileTexts_data()
    {
        QTest::addColumn<Json>("profile");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("rows"); // phone, e-mail, address, city
        QTest::addColumn<QString>("photo");
        const QString placeholder = QString::fromLatin1(ProfilePageState::placeholderPhoto);
        QTest::newRow("complete") << Json{{"first_name", "Mona"}, {"last_name", "Ali"},
                                          {"login_mobile", "01012345678"}, {"login_email", "m@example.com"},
                                          {"address", "3 Nile St"}, {"city", "Giza"},
                                          {"image", "http://127.0.0.1:1/uploads/m.jpg"}}
                                  << u"Mona Ali"_s
                                  << QStringList{u"01012345678"_s, u"m@example.com"_s, u"3 Nile St"_s, u"Giza"_s}
                                  << u"http://127.0.0.1:1/uploads/m.jpg"_s;
        QTest::newRow("no last name, empty image") << Json{{"first_name", "Mona"}, {"image", ""}} << u"Mona "_s
                                                   << QStringList{u"N/A"_s, u"N/A"_s, u"N/A"_s, u"N/A"_s}
                                                   << placeholder;
        QTest::newRow("nothing") << Json::object() << u" "_s << QStringList{u"N/A"_s, u"N/A"_s, u"N/A"_s, u"N/A"_s}
                                 << placeholder;
        QTest::newRow("empty texts") << Json{{"login_mobile", ""}, {"city", ""}, {"address", nullptr}} << u" "_s
                                     << QStringList{u"N/A"_s, u"N/A"_s, u"N/A"_s, u"N/A"_s} << placeholder;
    }
    void profileTexts()
    {
        QFETCH(Json, profile);
        QFETCH(QString, name);
        QFETCH(QStringList, rows);
        QFETCH(QString, photo);
        ServiceTestEnvironment env;
        TestSession::signIn(env.service());
        env.service().script(u"GET"_s, u"passangers/info"_s,
                             ScriptedReply::json(200, {{"status", "success"}, {"response", 200}, {"data", profile}}));
        ProfilePageState page;
        QTRY_VERIFY_WITH_TIMEOUT(page.isLoaded(), 15000);
        QCOMPARE(page.fullName(), name);
        QCOMPARE((QStringList{page.phoneRow(), page.emailRow(), page.addressRow(), page.cityRow()}), rows);
        QCOMPARE(page.photo(), QUrl(photo));
    }

    // A profile that got no readable reply is said and fetched again on request.
    void profileThatNeverCameIsTriedAgain()
    {
        ServiceTestEnvironment env;
        TestSession::signIn(env.service());
        env.service().script(u"GET"_s, u"passangers/info"_s, ScriptedReply::dropped());
        ProfilePageState page;
        QTRY_VERIFY_WITH_TIMEOUT(page.loadFailed(), 15000);
        QVERIFY(!page.isLoaded());
        const qsizetype tried = env.service().requestsTo(u"passangers/info"_s).size();
        env.service().clearScripts();
        page.retry();
        QTRY_VERIFY_WITH_TIMEOUT(page.isLoaded(), 15000);
        QCOMPARE(page.fullName(), u"Demo Passenger"_s);
        QCOMPARE(env.service().requestsTo(u"passangers/info"_s).size(), tried + 1);
    }

    void profileTabs_data()
    {
        QTest::addColumn<int>("tab");
        QTest::addColumn<QStringList>("stack");
        QTest::newRow("home") << 0 << QStringList{u"/find_ticket"_s, u"/find_ticket"_s};
        QTest::newRow("booking history") << 1 << QStringList{u"/find_ticket"_s, u"/profile"_s, u"BookingHistoryPage"_s};
        QTest::newRow("profile") << 2 << QStringList{u"/find_ticket"_s, u"/profile"_s};
        QTest::newRow("support") << 3 << QStringList{u"/find_ticket"_s, u"/profile"_s, u"SupportScreen"_s};
    }
    void profileTabs()
    {
        QFETCH(int, tab);
        QFETCH(QStringList, stack);
        ServiceTestEnvironment env;
        TestSession::signIn(env.service());
        auto &nav = Navigator::instance();
        nav.replaceAllNamed(u"/find_ticket"_s);
        nav.pushNamed(u"/profile"_s);
        auto form = ControllerRegistry::instance().putIfAbsent<FindTicketController>(
            [] { return std::make_shared<FindTicketController>(); });
        form->setFromLocation(u"1"_s, u"Cairo"_s);
        auto booking = ControllerRegistry::instance().putIfAbsent<BookingController>(
            [] { return std::make_shared<BookingController>(); });
        booking->setIsSearching(true);

        ProfilePageState page;
        page.onTabChanged(tab);
        QCOMPARE(page.currentIndex(), tab);
        QTRY_COMPARE(nav.routeNames(), stack);
        if (tab == 0) {
            QVERIFY(!form->fromLocationId());
            QVERIFY(!booking->isSearching());
        } else {
            QCOMPARE(form->fromLocationId(), std::optional<QString>(u"1"_s));
        }
    }

    // Saving without a new photo: only the update, with exactly its keys, the
    // texts as typed and the zip code as it came; the service keeps them, the
    // screen closes with its result and the profile page fetches again.
    void saveWithoutPhoto()
    {
        ServiceTestEnvironment env;
        TestSession::signIn(env.service());
        env.service().accounts().findById(u"58"_s)->zipCode = u"11511"_s;
        auto setup = openEdit();
        QVERIFY(Navigator::instance().entry(setup.entry));
        QCOMPARE(setup.screen->zipCode(), u"11511"_s);
        const qsizetype fetchesBefore = env.service().requestsTo(u"passangers/info"_s).size();
        QSignalSpy closed(&Navigator::instance(), &Navigator::stackChanged);

        Input input = validInput();
        input.firstName = u" Mona "_s;
        bool saved = false;
        QVERIFY(saveAndWait(*setup.screen, input, setup.entry, &saved));
        QVERIFY(saved);
        QVERIFY(env.service().requestsTo(u"passangers/picupload"_s).isEmpty());
        const auto sent = env.service().lastRequest(u"passangers/profileinfo"_s, u"POST"_s);
        QVERIFY(sent);
        QVERIFY(sent->header("Authorization").startsWith("Bearer "));
        const Json body = sent->json();
        QStringList keys;
        for (const auto &[key, value] : body.items())
            keys << QString::fromStdString(key);
        QCOMPARE(keys, (QStringList{u"first_name"_s, u"last_name"_s, u"login_mobile"_s, u"mobile"_s, u"address"_s,
                                    u"city"_s, u"zip_code"_s}));
        QCOMPARE(body["first_name"], " Mona ");
        QCOMPARE(body["login_mobile"], body["mobile"]);
        QCOMPARE(body["zip_code"], "11511");
        QVERIFY(!body.contains("login_email"));

        const DemoAccount *held = env.service().accounts().findById(u"58"_s);
        QCOMPARE(held->firstName, u" Mona "_s);
        QCOMPARE(held->mobile, u"01012345678"_s);
        QCOMPARE(held->city, u"Giza"_s);
        QCOMPARE(held->zipCode, u"11511"_s);

        QVERIFY(!Navigator::instance().entry(setup.entry));
        QCOMPARE(Navigator::instance().currentRoute(), u"/profile"_s);
        QVERIFY(!MessageHost::instance().isLoadingVisible());
        QTRY_COMPARE_WITH_TIMEOUT(env.service().requestsTo(u"passangers/info"_s).size(), fetchesBefore + 1, 15000);
        QTRY_COMPARE_WITH_TIMEOUT(setup.page->fullName(), u" Mona  Ali"_s, 15000);
        QCOMPARE(setup.page->cityRow(), u"Giza"_s);
    }

    // Back from the edit screen saves nothing and fetches nothing.
    void backSavesNothing()
    {
        ServiceTestEnvironment env;
        TestSession::signIn(env.service());
        auto setup = openEdit();
        const qsizetype fetches = env.service().requestsTo(u"passangers/info"_s).size();
        Navigator::instance().back();
        QVERIFY(!Navigator::instance().entry(setup.entry));
        // A refetch would have started at once, on the close.
        QVERIFY(!setup.page->controller()->isLoading());
        QCOMPARE(env.service().requestsTo(u"passangers/info"_s).size(), fetches);
        QVERIFY(env.service().requestsTo(u"passangers/profileinfo"_s).isEmpty());
    }

    // A picked photo goes first, re-encoded at quality 70 as a JPEG under the
    // picked file's name, and the service keeps exactly those bytes.
    void saveWithPhoto()
    {
        ServiceTestEnvironment env;
        TestSession::signIn(env.service());
        auto *picker = installPicker();
        picker->file = photoFile(u"holiday.png"_s);
        auto setup = openEdit();
        QVERIFY(pickPhotoAndWait(*setup.screen));
        QCOMPARE(picker->lastQuality, 70);
        QCOMPARE(picker->lastSource, ImagePicker::Source::Gallery);
        QVERIFY(setup.screen->pickedPhoto().endsWith(u"/holiday.jpg"_s));
        QCOMPARE(setup.screen->photo(), QUrl::fromLocalFile(setup.screen->pickedPhoto()));

        bool saved = false;
        QVERIFY(saveAndWait(*setup.screen, validInput(), setup.entry, &saved));
        QVERIFY(saved);
        const auto requests = env.service().requests();
        QStringList order;
        for (const auto &request : requests) {
            if (request.path.startsWith(u"passangers/p"_s))
                order << request.path;
        }
        QCOMPARE(order.mid(0, 2), (QStringList{u"passangers/picupload"_s, u"passangers/profileinfo"_s}));

        const auto upload = *env.service().lastRequest(u"passangers/picupload"_s);
        const auto form = MultipartForm::parse(upload.header("Content-Type"), upload.body);
        QVERIFY(form);
        QCOMPARE(form->parts.size(), 1);
        const auto *part = form->part(u"image"_s);
        QVERIFY(part && part->isFile());
        QCOMPARE(part->fileName, u"holiday.jpg"_s);
        QCOMPARE(part->contentType, QByteArray("application/octet-stream"));
        QVERIFY(part->data.startsWith("\xFF\xD8\xFF"));
        QImage sentImage;
        QVERIFY(sentImage.loadFromData(part->data, "JPEG"));
        QCOMPARE(sentImage.size(), QSize(640, 480));

        const DemoAccount *held = env.service().accounts().findById(u"58"_s);
        QVERIFY(held->image.startsWith(env.service().origin() + u"uploads/passengers/58/"_s));
        const auto kept = env.service().accounts().photo(QUrl(held->image).path().mid(1));
        QVERIFY(kept);
        QCOMPARE(kept->bytes, part->data);
        QTRY_COMPARE_WITH_TIMEOUT(setup.page->photo(), QUrl(held->image), 15000);
    }

    // A refused or failed upload is said with the service's text, sends no
    // update and keeps the screen as it was.
    void uploadNotAccepted_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<ScriptedReply>("reply");
        QTest::addColumn<QString>("message");
        QTest::newRow("refused with a reason") << u"en"_s
            << ScriptedReply::json(422, {{"status", "error"}, {"response", 422}, {"message", "Too large"}})
            << u"Too large"_s;
        QTest::newRow("refused without one") << u"en"_s << ScriptedReply::json(200, {{"status", "fail"}})
                                             << QString::fromLatin1(EditProfileScreenState::uploadRefusedText);
        QTest::newRow("HTML page") << u"en"_s << ScriptedReply::html(502)
                                   << u"Server returned an unexpected page (HTTP 502). Please check your connection and try again."_s;
        QTest::newRow("dropped") << u"en"_s << ScriptedReply::dropped() << noInternet();
        QTest::newRow("refused without one, in Arabic") << u"ar"_s << ScriptedReply::json(200, {{"status", "fail"}})
                                                        << u"تعذر رفع الصورة."_s;
    }
    void uploadNotAccepted()
    {
        QFETCH(QString, language);
        QFETCH(ScriptedReply, reply);
        QFETCH(QString, message);
        ServiceTestEnvironment env;
        AppGlobals::setCurrentLanguageCode(language);
        const auto english = qScopeGuard([] { AppGlobals::setCurrentLanguageCode(u"en"_s); });
        TestSession::signIn(env.service());
        env.service().script(u"POST"_s, u"passangers/picupload"_s, reply);
        installPicker()->file = photoFile(u"me.png"_s);
        auto setup = openEdit();
        QVERIFY(pickPhotoAndWait(*setup.screen));
        MessageHost::instance().clearHistory();

        bool saved = true;
        QVERIFY(saveAndWait(*setup.screen, validInput(), setup.entry, &saved));
        QVERIFY(!saved);
        QVERIFY(env.service().requestsTo(u"passangers/profileinfo"_s).isEmpty());
        QCOMPARE(lastSnackBar()->title, language == u"ar" ? u"خطأ"_s : u"Error"_s);
        QCOMPARE(lastSnackBar()->message, message);
        QCOMPARE(Navigator::instance().topEntryId(), setup.entry);
        QVERIFY(!setup.screen->busy());
        QVERIFY(!setup.screen->pickedPhoto().isEmpty());
        QVERIFY(!MessageHost::instance().isLoadingVisible());
        QCOMPARE(env.service().accounts().findById(u"58"_s)->firstName, u"Demo"_s);
    }

    // A refused or failed update keeps the screen; the service keeps the old
    // values, and an accepted photo is not sent a second time.
    void updateNotAccepted_data()
    {
        QTest::addColumn<QString>("mobile");
        QTest::addColumn<ScriptedReply>("reply"); // none: the service's own answer
        QTest::addColumn<QString>("message");
        QTest::newRow("another passenger's mobile") << QString::fromLatin1(AccountStore::secondMobile) << serviceItself()
                                                    << u"The login mobile has already been taken."_s;
        QTest::newRow("refused without a message")
            << u"01012345678"_s << ScriptedReply::json(200, {{"status", "error"}, {"response", 500}})
            << QString::fromLatin1(EditProfileScreenState::updateRefusedText);
        QTest::newRow("empty body") << u"01012345678"_s << ScriptedReply::empty(200)
                                    << u"Empty response from server (passangers/profileinfo)."_s;
        QTest::newRow("dropped") << u"01012345678"_s << ScriptedReply::dropped() << noInternet();
    }
    void updateNotAccepted()
    {
        QFETCH(QString, mobile);
        QFETCH(ScriptedReply, reply);
        QFETCH(QString, message);
        ServiceTestEnvironment env;
        TestSession::signIn(env.service());
        if (reply.status != 0)
            env.service().script(u"POST"_s, u"passangers/profileinfo"_s, reply);
        installPicker()->file = photoFile(u"me.png"_s);
        auto setup = openEdit();
        QVERIFY(pickPhotoAndWait(*setup.screen));
        MessageHost::instance().clearHistory();

        Input input = validInput();
        input.mobile = mobile;
        bool saved = true;
        QVERIFY(saveAndWait(*setup.screen, input, setup.entry, &saved));
        QVERIFY(!saved);
        QCOMPARE(lastSnackBar()->title, u"Error"_s);
        QCOMPARE(lastSnackBar()->message, message);
        QCOMPARE(Navigator::instance().topEntryId(), setup.entry);
        const DemoAccount *held = env.service().accounts().findById(u"58"_s);
        QCOMPARE(held->firstName, u"Demo"_s);
        QCOMPARE(held->mobile, QString::fromLatin1(RequestRoadEndpoints::demoMobile));
        QCOMPARE(env.service().requestsTo(u"passangers/picupload"_s).size(), 1);

        // Trying again with a free number sends the update alone.
        env.service().clearScripts();
        input.mobile = u"01099999999"_s;
        QVERIFY(saveAndWait(*setup.screen, input, setup.entry, &saved));
        QVERIFY(saved);
        QCOMPARE(env.service().requestsTo(u"passangers/picupload"_s).size(), 1);
        QCOMPARE(env.service().accounts().findById(u"58"_s)->mobile, u"01099999999"_s);
    }

    void secondTapSendsOneSave()
    {
        ServiceTestEnvironment env;
        TestSession::signIn(env.service());
        env.service().script(u"POST"_s, u"passangers/profileinfo"_s,
                             ScriptedReply::json(200, ServiceEnvelope::success(nullptr, u"ok"_s)).withDelay(200));
        auto setup = openEdit();
        QSignalSpy finished(setup.screen.get(), &EditProfileScreenState::saveFinished);
        QVERIFY(setup.screen->updateProfile(validInput(), setup.entry));
        QVERIFY(setup.screen->busy());
        QVERIFY(!setup.screen->updateProfile(validInput(), setup.entry));
        QVERIFY(finished.wait(15000));
        QCOMPARE(env.service().requestsTo(u"passangers/profileinfo"_s).size(), 1);
    }

    void invalidFormSendsNothing()
    {
        ServiceTestEnvironment env;
        TestSession::signIn(env.service());
        auto setup = openEdit();
        Input input = validInput();
        input.mobile = u"0101234567"_s;
        QVERIFY(!setup.screen->updateProfile(input, setup.entry));
        QVERIFY(!MessageHost::instance().isLoadingVisible());
        QVERIFY(env.service().requestsTo(u"passangers/profileinfo"_s).isEmpty());
    }

    // The camera is missing here: said, and the photo stays. A cancelled or
    // unreadable pick keeps it too.
    void picksThatGiveNoPhoto()
    {
        ServiceTestEnvironment env;
        TestSession::signIn(env.service());
        auto *picker = installPicker();
        auto setup = openEdit();
        QVERIFY(!setup.screen->cameraAvailable());
        MessageHost::instance().clearHistory();
        setup.screen->pickImage(0);
        QTRY_VERIFY(lastSnackBar());
        QCOMPARE(lastSnackBar()->message, EditProfileScreenState::cameraUnavailableText());
        QCOMPARE(picker->lastSource, ImagePicker::Source::Camera);
        QVERIFY(setup.screen->pickedPhoto().isEmpty());

        picker->file = photoFile(u"first.png"_s);
        QVERIFY(pickPhotoAndWait(*setup.screen));
        const QString first = setup.screen->pickedPhoto();
        picker->file.clear(); // cancelled
        const int before = picker->requests;
        setup.screen->pickImage(1);
        QCOMPARE(picker->requests, before + 1);
        // The picker answers on the next turn of the event loop.
        QCoreApplication::processEvents();
        QCOMPARE(setup.screen->pickedPhoto(), first);

        const QString notAnImage = m_files.filePath(u"notes.png"_s);
        QFile file(notAnImage);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("plain text, not a photo");
        file.close();
        picker->file = notAnImage;
        MessageHost::instance().clearHistory();
        setup.screen->pickImage(1);
        QTRY_VERIFY(lastSnackBar());
        QCOMPARE(lastSnackBar()->title, u"Error"_s);
        QCOMPARE(setup.screen->pickedPhoto(), first);
    }

    // Accepted: the home page alone; the service holds the new password.
    // Refused or failed: the page stays, the dialog is gone, the old one holds.
    void passwordChange_data()
    {
        QTest::addColumn<QString>("oldPassword");
        QTest::addColumn<ScriptedReply>("reply");
        QTest::addColumn<bool>("changed");
        QTest::addColumn<QString>("message");
        const QString demo = QString::fromLatin1(RequestRoadEndpoints::demoPassword);
        QTest::newRow("changed") << demo << serviceItself() << true << u"Password changed"_s;
        QTest::newRow("wrong old password") << u"secret12"_s << serviceItself() << false
                                            << u"The old password is not correct."_s;
        QTest::newRow("HTML page") << demo << ScriptedReply::html(500) << false
                                   << u"Server returned an unexpected page (HTTP 500). Please check your connection and try again."_s;
        QTest::newRow("dropped") << demo << ScriptedReply::dropped() << false << noInternet();
    }
    void passwordChange()
    {
        QFETCH(QString, oldPassword);
        QFETCH(ScriptedReply, reply);
        QFETCH(bool, changed);
        QFETCH(QString, message);
        ServiceTestEnvironment env;
        TestSession::signIn(env.service());
        if (reply.status != 0)
            env.service().script(u"POST"_s, u"passangers/password"_s, reply);
        auto &nav = Navigator::instance();
        nav.replaceAllNamed(u"/find_ticket"_s);
        nav.pushNamed(u"/profile"_s);
        nav.pushNamed(u"/change_password"_s);
        ChangePasswordPageState page;
        MessageHost::instance().clearHistory();
        QSignalSpy finished(&page, &ChangePasswordPageState::finished);
        QVERIFY(page.submit(oldPassword, u"n3w pass "_s, u"n3w pass "_s));
        QVERIFY(MessageHost::instance().isLoadingVisible());
        QVERIFY(!page.submit(oldPassword, u"n3w pass "_s, u"n3w pass "_s));
        QVERIFY(finished.wait(15000));
        QCOMPARE(finished.first().first().toBool(), changed);
        QVERIFY(!MessageHost::instance().isLoadingVisible());
        // (Qt's client may send a request again itself when the connection drops.)
        if (reply.kind != ScriptedReply::Kind::DropConnection)
            QCOMPARE(env.service().requestsTo(u"passangers/password"_s).size(), 1);
        QCOMPARE(lastSnackBar()->title, changed ? u"Success"_s : u"Error"_s);
        QCOMPARE(lastSnackBar()->message, message);
        QCOMPARE(nav.routeNames(), changed ? QStringList{u"/find_ticket"_s}
                                           : (QStringList{u"/find_ticket"_s, u"/profile"_s, u"/change_password"_s}));
        const auto &accounts = env.service().accounts();
        const QString demo = QString::fromLatin1(RequestRoadEndpoints::demoEmail);
        QCOMPARE(accounts.authenticate(demo, u"email"_s, u"n3w pass "_s) != nullptr, changed);
        QCOMPARE(accounts.authenticate(demo, u"email"_s, QString::fromLatin1(RequestRoadEndpoints::demoPassword))
                     != nullptr,
                 !changed);
        QVERIFY(!page.busy());
    }

    void passwordFormThatFailsSendsNothing()
    {
        ServiceTestEnvironment env;
        TestSession::signIn(env.service());
        ChangePasswordPageState page;
        QVERIFY(!page.submit(u"old"_s, QString(), QString()));
        QVERIFY(!page.submit(u"old"_s, u"abc"_s, u"abc "_s));
        QVERIFY(!MessageHost::instance().isLoadingVisible());
        QVERIFY(env.service().requestsTo(u"passangers/password"_s).isEmpty());
    }

    void deletionChoice()
    {
        ServiceTestEnvironment env;
        TestSession::signIn(env.service());
        DeleteAccountScreenState screen;
        MessageHost::instance().clearHistory();
        QVERIFY(!screen.onDeletePressed(QString()));
        QCOMPARE(lastSnackBar()->message, CtmStrings::keySelectReason());
        QCOMPARE(Navigator::instance().depth(), 0);

        screen.select(DeleteAccountScreenState::otherIndex);
        QVERIFY(!screen.onDeletePressed(u"   "_s));
        QCOMPARE(lastSnackBar()->message, CtmStrings::keyPleaseSpecifyReason());
        QVERIFY(screen.dialogId() < 0);

        QVERIFY(screen.onDeletePressed(u"  Moving abroad \n"_s));
        const QVariantMap shown = CtmAlertDialog::shownDialog(screen.dialogId());
        QCOMPARE(shown.value(u"title"_s).toString(), CtmStrings::keyConfirmAccountDeletion());
        const auto &dialog = MessageHost::instance().dialogHistory().last();
        QCOMPARE(dialog.contentProperties.value(u"customProperties"_s).toMap().value(u"reasonText"_s).toString(),
                 u"Moving abroad"_s);
        // Deleting waits for the tick; the tick stays when the dialog is opened again.
        QVERIFY(!screen.confirmDeletion());
        screen.setConfirmed(true);
        screen.cancelConfirmation();
        QTRY_VERIFY(screen.dialogId() < 0);
        QVERIFY(env.service().requestsTo(u"passangers/delete/58"_s).isEmpty());
        QVERIFY(screen.onDeletePressed(u"Moving abroad"_s));
        QVERIFY(screen.confirmed());

        screen.select(1);
        QCOMPARE(screen.reasonText(u"ignored"_s), CtmStrings::keyReasonComplexApp());
    }

    // An accepted deletion: the service no longer knows the account or its
    // token, and the app holds nothing of it; the next passenger starts empty.
    void deletionForgetsEverything()
    {
        ServiceTestEnvironment env;
        const QString oldToken = TestSession::signIn(env.service());
        auto &registry = ControllerRegistry::instance();
        auto profile = registry.put(std::make_shared<ProfileController>());
        QTRY_VERIFY_WITH_TIMEOUT(profile->isLoaded(), 15000);
        auto booking = registry.putIfAbsent<BookingController>([] { return std::make_shared<BookingController>(); });
        QSignalSpy history(booking.get(), &BookingController::bookingHistoryFinished);
        booking->bookingHistoryCTR();
        QVERIFY(history.wait(15000));
        QVERIFY(booking->bookingHistoryCount() > 0);
        auto form = registry.putIfAbsent<FindTicketController>([] { return std::make_shared<FindTicketController>(); });
        form->setFromLocation(u"1"_s, u"Cairo"_s);
        KeyValueBox::defaultBox()->put(QString::fromLatin1(SignInSession::membersKey), Json::array({{{"name", "Mona"}}}));
        Navigator::instance().replaceAllNamed(u"/find_ticket"_s);
        Navigator::instance().pushNamed(u"/delete-account"_s);

        DeleteAccountScreenState screen;
        screen.select(DeleteAccountScreenState::otherIndex);
        QVERIFY(screen.onDeletePressed(u"Moving abroad"_s));
        screen.setConfirmed(true);
        QSignalSpy finished(&screen, &DeleteAccountScreenState::finished);
        QVERIFY(screen.confirmDeletion());
        QVERIFY(MessageHost::instance().isLoadingVisible());
        QCOMPARE(MessageHost::instance().loadingMessage(), CtmStrings::keyDeletingAccount());
        QVERIFY(finished.wait(15000));
        QVERIFY(finished.first().first().toBool());

        const auto sent = *env.service().lastRequest(u"passangers/delete/58"_s, u"POST"_s);
        QCOMPARE(sent.json(), (Json{{"reason_id", 6}}));
        QCOMPARE(sent.header("Authorization"), "Bearer " + oldToken.toUtf8());
        QVERIFY(!env.service().accounts().findById(u"58"_s));
        QCOMPARE(env.service().accounts().deleted().last().reasonId, 6);

        // Nothing of the passenger is left in the app.
        QVERIFY(!DBHelper::getToken());
        QVERIFY(!profile->isLoaded());
        QVERIFY(profile->profileInfo() == ProfileInfoModel());
        QCOMPARE(booking->bookingHistoryCount(), 0);
        QVERIFY(!form->fromLocationId());
        QVERIFY(!KeyValueBox::defaultBox()->get(QString::fromLatin1(SignInSession::membersKey)));
        QVERIFY(!MessageHost::instance().isLoadingVisible());
        QCOMPARE(Navigator::instance().top()->kind, Navigator::Kind::Dialog);
        const int info = Navigator::instance().topEntryId();
        QCOMPARE(CtmAlertDialog::shownDialog(info).value(u"title"_s).toString(), CtmStrings::keyAccountDeleted());
        QVERIFY(CtmAlertDialog::pressButton(info, 0));
        QTRY_COMPARE(Navigator::instance().routeNames(), QStringList{u"/login"_s});

        // The old session is refused over HTTP.
        DBHelper::setStore(oldToken);
        std::optional<HttpResult> refused;
        Repository::userProfileInfoRep(nullptr, [&refused](HttpResult result) { refused = std::move(result); });
        QTRY_VERIFY_WITH_TIMEOUT(refused.has_value(), 15000);
        QVERIFY(refused->ok());
        QCOMPARE((*refused)->statusCode, 401);
        DBHelper::object.logout();

        // The next passenger, new to the service, sees only their own.
        DemoAccount next;
        next.email = u"next@example.com"_s;
        next.mobile = u"01055555555"_s;
        next.setPassword(u"next pass"_s);
        next.firstName = u"Nour"_s;
        const QString nextId = *env.service().accounts().add(next);
        SignInSession::start(env.service().accounts().issueToken(nextId), nextId);
        QTRY_VERIFY_WITH_TIMEOUT(profile->isLoaded(), 15000);
        QCOMPARE(profile->profileInfo().first_name, std::optional<QString>(u"Nour"_s));
        QVERIFY(!profile->profileInfo().address);
        QSignalSpy nextHistory(booking.get(), &BookingController::bookingHistoryFinished);
        booking->bookingHistoryCTR();
        QVERIFY(nextHistory.wait(15000));
        QCOMPARE(booking->bookingHistoryCount(), 0);
    }

    // A refusal or a failure says why and clears nothing: the session, the
    // account and the screen stay.
    void deletionNotAccepted_data()
    {
        QTest::addColumn<ScriptedReply>("reply");
        QTest::addColumn<QString>("message");
        QTest::newRow("HTTP 201 with success") << ScriptedReply::json(201, ServiceEnvelope::success(nullptr, u"Queued"_s))
                                               << u"Queued"_s;
        QTest::newRow("refused with a reason")
            << ScriptedReply::json(200, {{"status", "fail"}, {"response", 403}, {"message", "Pay your dues first"}})
            << u"Pay your dues first"_s;
        QTest::newRow("refused without one") << ScriptedReply::json(200, {{"status", "fail"}})
                                             << QString::fromLatin1(DeleteAccountScreenState::refusedText);
        QTest::newRow("HTML page") << ScriptedReply::html(502) << CtmStrings::serverIssue();
        QTest::newRow("dropped") << ScriptedReply::dropped() << CtmStrings::serverIssue();
    }
    void deletionNotAccepted()
    {
        QFETCH(ScriptedReply, reply);
        QFETCH(QString, message);
        ServiceTestEnvironment env;
        const QString token = TestSession::signIn(env.service());
        env.service().script(u"POST"_s, u"passangers/delete/"_s, reply);
        Navigator::instance().replaceAllNamed(u"/delete-account"_s);
        DeleteAccountScreenState screen;
        std::optional<bool> deleted;
        deleteFor(screen, 2, deleted);
        QVERIFY(deleted);
        QVERIFY(!*deleted);
        QCOMPARE(env.service().lastRequest(u"passangers/delete/58"_s)->json(), (Json{{"reason_id", 3}}));
        QCOMPARE(lastSnackBar()->kind, MessageHost::SnackBar::Kind::Plain);
        QCOMPARE(lastSnackBar()->message, message);
        QCOMPARE(DBHelper::getToken(), std::optional<QString>(token));
        QVERIFY(env.service().accounts().findById(u"58"_s));
        QVERIFY(!MessageHost::instance().isLoadingVisible());
        QCOMPARE(Navigator::instance().routeNames(), QStringList{u"/delete-account"_s});
        QVERIFY(!screen.deleting());
    }

    // Without the service's user id nothing is sent.
    void deletionWithoutUserId()
    {
        ServiceTestEnvironment env;
        const QString token = env.service().accounts().issueToken(u"58"_s);
        DBHelper::setStore(token);
        DeleteAccountScreenState screen;
        std::optional<bool> deleted;
        deleteFor(screen, 0, deleted);
        QVERIFY(deleted);
        QCOMPARE(lastSnackBar()->message, CtmStrings::profileDataNotFound());
        QVERIFY(env.service().requestsTo(u"passangers/delete/"_s).isEmpty());
        QVERIFY(env.service().accounts().findById(u"58"_s));
    }

    // The user id goes into the path percent-encoded: it cannot name another
    // address of the service.
    void deletionPathIsEncoded()
    {
        ServiceTestEnvironment env;
        const QString token = env.service().accounts().issueToken(u"58"_s);
        DBHelper::setStore(token);
        UserPreferences::saveUserID(u"61/../58"_s);
        DeleteAccountScreenState screen;
        std::optional<bool> deleted;
        deleteFor(screen, 0, deleted);
        QVERIFY(deleted);
        QVERIFY(!*deleted);
        // One deletion request, answered by the deletion endpoint for the
        // whole id, which is not the session's own.
        QCOMPARE(env.service().requests().last().method, u"POST"_s);
        QVERIFY(env.service().requests().last().path.startsWith(u"passangers/delete/"_s));
        QCOMPARE(lastSnackBar()->message, u"You can delete only your own account."_s);
        QVERIFY(env.service().accounts().findById(u"58"_s));
        QVERIFY(env.service().accounts().findById(u"61"_s));
    }
};

QTEST_GUILESS_MAIN(TestAccountScreens)
#include "tst_account_screens.moc"
