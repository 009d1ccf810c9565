#include "AccessibilityWalk.h"
#include "AppScreenHarness.h"
#include "ServiceTestEnvironment.h"

#include "common/CtmStrings.h"
#include "controllers/auth/PasswordRecoveryState.h"
#include "platform/ControllerRegistry.h"
#include "platform/MessageHost.h"
#include "platform/Navigator.h"
#include "platform/PaymentSheetSession.h"
#include "services/HostedCardCheckout.h"

#include <QAccessible>
#include <QQuickItem>
#include <QtTest>
#include <functional>
#include <memory>

using namespace Qt::StringLiterals;
using Json = nlohmann::ordered_json;

namespace {

// Every event Qt sends towards the platform's accessibility bridge, as the
// bridge would get it: installed before the app's own handler, so it sees
// what that handler passes on.
struct Sent
{
    QPointer<QObject> object;
    QAccessible::Event type;
    QString text;
};
QList<Sent> sentEvents;

void recordSent(QAccessibleEvent *event)
{
    QString text;
    switch (event->type()) {
    case QAccessible::TextInserted:
        text = static_cast<QAccessibleTextInsertEvent *>(event)->textInserted();
        break;
    case QAccessible::TextRemoved:
        text = static_cast<QAccessibleTextRemoveEvent *>(event)->textRemoved();
        break;
    case QAccessible::TextUpdated:
        text = static_cast<QAccessibleTextUpdateEvent *>(event)->textInserted();
        break;
    case QAccessible::ValueChanged:
        text = static_cast<QAccessibleValueChangeEvent *>(event)->value().toString();
        break;
    default:
        break;
    }
    sentEvents.append({event->object(), event->type(), text});
    const QAccessible::UpdateHandler self = QAccessible::installUpdateHandler(nullptr);
    QAccessible::updateAccessibility(event);
    QAccessible::installUpdateHandler(self);
}

bool reachableFrom(QAccessibleInterface *at, const QObject *target, int depth = 0)
{
    if (!at || depth > 80)
        return false;
    if (at->object() == target)
        return true;
    for (int i = 0; i < at->childCount(); ++i) {
        if (reachableFrom(at->child(i), target, depth + 1))
            return true;
    }
    return false;
}

} // namespace

// No typed secret reaches a screen reader: each field that takes a password,
// a card number, a security code or a one-time code is named by its label in
// the language shown, reported as a password field, and gives out neither
// its text (value, text interface) nor the characters typed (text-change
// events), on the real window, in English and Arabic.
class TestSecretFields : public QObject
{
    Q_OBJECT

    AppScreenHarness app;

    std::unique_ptr<HostedCardCheckout> gatewayPage;
    std::shared_ptr<PaymentSheetSession> sheetSession;

    // Opens what holds the fields: a page by its file, the card gateway's
    // page, or the card processor's sheet.
    bool open(const QString &where, const QString &language)
    {
        Navigator::instance().replaceAllNamed(u"/find_ticket"_s);
        if (!QTest::qWaitFor([&] { return app.item(u"findTicketPage"_s) != nullptr; }, 15000))
            return false;
        if (where == u"gateway"_s) {
            const Json options = {{"amount", 395}, {"currency", "EGP"}, {"language", language.toStdString()}};
            // A port nobody listens on: nothing is sent.
            auto page = std::make_shared<HostedCardCheckout>(QUrl(u"http://127.0.0.1:9/"_s), QByteArray(), options,
                                                             Json::object(), [](CardGatewayOutcome) {});
            Navigator::instance().push({QUrl(u"qrc:/qml/pages/payment_gateway/HostedCardPage.qml"_s),
                                        {{u"checkout"_s, QVariant::fromValue<QObject *>(page.get())}},
                                        {page}});
        } else if (where == u"sheet"_s) {
            sheetSession = std::make_shared<PaymentSheetSession>(u"http://127.0.0.1:9/v1/payment_intents"_s, u"pk"_s,
                                                                 u"pi_1_secret_2"_s, u"Bus"_s, false);
            QQmlEngine::setObjectOwnership(sheetSession.get(), QQmlEngine::CppOwnership);
            MessageHost::instance().showBottomSheet(
                {QUrl(u"qrc:/qml/platform/PaymentSheetView.qml"_s),
                 {{u"session"_s, QVariant::fromValue<QObject *>(sheetSession.get())}}});
        } else {
            QVariantMap arguments;
            if (where.contains(u"ForgotPassword"_s))
                arguments[u"slug"_s] = u"slug-1"_s;
            Navigator::instance().push({QUrl(u"qrc:/qml/pages/"_s + where), arguments});
        }
        return app.still();
    }

private slots:
    void initTestCase()
    {
        QAccessible::installUpdateHandler(&recordSent);
        QVERIFY2(app.start(), "needs a display: run the tests under xvfb-run (see the README)");
        AccessibilityWalk::activate();
    }

    void cleanup()
    {
        MessageHost::instance().closeSnackBar();
        while (Navigator::instance().top() && Navigator::instance().top()->kind != Navigator::Kind::Page)
            Navigator::instance().close(Navigator::instance().topEntryId());
        QTRY_VERIFY(popupsStill(app.window));
        Navigator::instance().clear();
        ControllerRegistry::instance().clear();
        sheetSession.reset();
    }

    void cleanupTestCase() { app.stop(); }

    void secretFieldsGiveNothingAway_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("where");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("secret");
        for (const auto &language : {u"en"_s, u"ar"_s}) {
            const bool ar = language == u"ar"_s;
            const auto row = [&](const char *what, const QString &where, const QString &field, const QString &label,
                                 const QString &secret) {
                QTest::addRow("%s, %s", what, ar ? "Arabic" : "English") << language << where << field << label << secret;
            };
            // The labels are read in the row's language, once it is applied.
            row("sign-in", u"authentication/LoginPage.qml"_s, u"passwordField"_s, u"loginPass"_s, u"secret123"_s);
            row("registration", u"authentication/RegistrationPage.qml"_s, u"regPasswordInput"_s, u"regPassMust"_s,
                u"n3w-Secret"_s);
            row("registration again", u"authentication/RegistrationPage.qml"_s, u"regRepasswordInput"_s,
                u"regRePassMust"_s, u"n3w-Secret"_s);
            row("old password", u"profile_settings/ChangePasswordPage.qml"_s, u"oldPasswordInput"_s,
                u"oldPassMust"_s, u"secret123"_s);
            row("new password", u"profile_settings/ChangePasswordPage.qml"_s, u"newPasswordInput"_s,
                u"regPassMust"_s, u"n3w-Secret"_s);
            row("new password again", u"profile_settings/ChangePasswordPage.qml"_s, u"repeatPasswordInput"_s,
                u"regRePassMust"_s, u"n3w-Secret"_s);
            row("recovery", u"authentication/ForgotPasswordRecoveryPage.qml"_s, u"newPasswordInput"_s,
                u"regPassMust"_s, u"n3w-Secret"_s);
            row("recovery again", u"authentication/ForgotPasswordRecoveryPage.qml"_s, u"repeatPasswordInput"_s,
                u"regRePassMust"_s, u"n3w-Secret"_s);
            row("recovery code", u"authentication/ForgotPasswordVerificationPage.qml"_s, u"verificationCodeInput"_s,
                u"verification"_s, u"0421"_s);
            row("gateway card number", u"gateway"_s, u"cardNumberField"_s,
                ar ? u"=رقم البطاقة"_s : u"=Card number"_s, u"4111111111111111"_s);
            row("gateway security code", u"gateway"_s, u"cardCvcField"_s, ar ? u"=رمز الأمان"_s : u"=Security code"_s,
                u"123"_s);
            row("pay-later card number", u"sheet"_s, u"paymentSheetCardNumber"_s,
                ar ? u"=رقم البطاقة"_s : u"=Card number"_s, u"4242424242424242"_s);
            row("pay-later security code", u"sheet"_s, u"paymentSheetCvc"_s, ar ? u"=رمز الأمان"_s : u"=CVC"_s,
                u"123"_s);
        }
    }
    void secretFieldsGiveNothingAway()
    {
        QFETCH(QString, language);
        QFETCH(QString, where);
        QFETCH(QString, field);
        QFETCH(QString, label);
        QFETCH(QString, secret);
        ServiceTestEnvironment env;
        QVERIFY(app.useLanguage(language));
        QVERIFY(open(where, language));
        // A label given as "=text" is that text; otherwise the getter of that name.
        const QHash<QString, QString (*)()> getters{
            {u"loginPass"_s, &CtmStrings::loginPass},     {u"regPassMust"_s, &CtmStrings::regPassMust},
            {u"regRePassMust"_s, &CtmStrings::regRePassMust}, {u"oldPassMust"_s, &CtmStrings::oldPassMust},
            {u"verification"_s, &CtmStrings::verification}};
        const QString expected = label.startsWith(u'=') ? label.mid(1) : getters.value(label)();
        QVERIFY(!expected.isEmpty());

        sentEvents.clear();
        QVERIFY2(app.type(field, secret), qPrintable(field));
        QQuickItem *input = app.item(field);
        QVERIFY(input);
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(input);
        QVERIFY(iface);
        QCOMPARE(iface->text(QAccessible::Name), expected);
        QCOMPARE(iface->role(), QAccessible::EditableText);
        QVERIFY(iface->state().passwordEdit);
        QVERIFY(iface->state().focused);
        QCOMPARE(iface->text(QAccessible::Value), QString());
        QAccessibleTextInterface *text = iface->textInterface();
        QVERIFY(text);
        QCOMPARE(text->characterCount(), 0);
        QCOMPARE(text->text(0, int(secret.size())), QString());
        int start = -1;
        int end = -1;
        QCOMPARE(text->textAtOffset(0, QAccessible::LineBoundary, &start, &end), QString());
        // Where a screen reader finds it: in the window's tree, under its parent.
        QVERIFY(reachableFrom(QAccessible::queryAccessibleInterface(app.window), input));
        QVERIFY(iface->parent() && iface->parent()->indexOfChild(iface) >= 0);

        // What Qt Quick sends as the field is typed in (a screen reader is
        // needed for Qt to send it at all, so it is handed to the installed
        // handler as Qt would): the focus passes, the text does not.
        const QAccessible::UpdateHandler installed = QAccessible::installUpdateHandler(nullptr);
        QAccessible::installUpdateHandler(installed);
        QVERIFY(installed && installed != &recordSent);
        sentEvents.clear();
        QAccessibleEvent focus(input, QAccessible::Focus);
        QAccessibleTextInsertEvent inserted(input, 0, secret);
        QAccessibleTextRemoveEvent removed(input, 0, secret.left(1));
        QAccessibleTextUpdateEvent updated(input, 0, secret.left(1), secret);
        QAccessibleValueChangeEvent value(input, secret);
        for (QAccessibleEvent *event : std::initializer_list<QAccessibleEvent *>{&focus, &inserted, &removed, &updated, &value})
            installed(event);
        QCOMPARE(sentEvents.size(), 1);
        QCOMPARE(sentEvents.constFirst().type, QAccessible::Focus);

        // A password shown on the screen is still not read out; the eye
        // button says what it does, and whether the text is shown.
        if (QQuickItem *eye = app.item(field + u"Eye"_s)) {
            QAccessibleInterface *button = QAccessible::queryAccessibleInterface(eye);
            QVERIFY(button && button->actionInterface());
            QCOMPARE(button->text(QAccessible::Name), CtmStrings::keyShowPassword());
            QVERIFY(button->state().checkable && !button->state().checked);
            button->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
            QTRY_COMPARE(input->property("echoMode").toInt(), 0 /* TextInput.Normal */);
            QVERIFY(button->state().checked);
            QVERIFY(iface->state().passwordEdit);
            QCOMPARE(iface->text(QAccessible::Value), QString());
        }
    }

    // The same component holds the account forms' plain fields: they still
    // give a screen reader what is typed, and the sign-in's identifier too.
    void plainFieldsReadAsTyped()
    {
        ServiceTestEnvironment env;
        QVERIFY(app.useLanguage(u"en"_s));
        QVERIFY(open(u"authentication/RegistrationPage.qml"_s, u"en"_s));
        QVERIFY(app.type(u"regEmailInput"_s, u"new@example.com"_s));
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(app.item(u"regEmailInput"_s));
        QVERIFY(iface);
        QCOMPARE(iface->text(QAccessible::Name), CtmStrings::regEmailAddressMust());
        QVERIFY(!iface->state().passwordEdit);
        QCOMPARE(iface->text(QAccessible::Value), u"new@example.com"_s);
        QVERIFY(iface->textInterface());
        QCOMPARE(iface->textInterface()->text(0, 3), u"new"_s);
        QVERIFY(reachableFrom(QAccessible::queryAccessibleInterface(app.window), app.item(u"regEmailInput"_s)));
        const QAccessible::UpdateHandler installed = QAccessible::installUpdateHandler(nullptr);
        QAccessible::installUpdateHandler(installed);
        sentEvents.clear();
        QAccessibleTextInsertEvent inserted(app.item(u"regEmailInput"_s), 0, u"new"_s);
        installed(&inserted);
        QCOMPARE(sentEvents.size(), 1);
        QCOMPARE(sentEvents.constFirst().text, u"new"_s);
    }

    // The profile's e-mail cannot be changed: a reader is told it is read-only.
    void lockedFieldIsReadOnly()
    {
        ServiceTestEnvironment env;
        QVERIFY(app.useLanguage(u"en"_s));
        QVERIFY(open(u"profile_settings/EditProfileScreen.qml"_s, u"en"_s));
        QTRY_VERIFY_WITH_TIMEOUT(app.item(u"editEmailInput"_s), 15000);
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(app.item(u"editEmailInput"_s));
        QVERIFY(iface);
        QCOMPARE(iface->text(QAccessible::Name), CtmStrings::regEmail());
        QVERIFY(iface->state().readOnly);
        QVERIFY(!iface->state().editable);
        QVERIFY(!iface->state().passwordEdit);
        QAccessibleInterface *first = QAccessible::queryAccessibleInterface(app.item(u"editFirstNameInput"_s));
        QVERIFY(first && !first->state().readOnly && first->state().editable);
    }

    // The 3-D Secure step's code field is hidden until the gateway asks for
    // it; what is put in it is never given out either.
    void oneTimeCodeOfTheGatewayGivesNothingAway()
    {
        ServiceTestEnvironment env;
        QVERIFY(app.useLanguage(u"ar"_s));
        QVERIFY(open(u"gateway"_s, u"ar"_s));
        // Not shown yet, so not found as the shown controls are.
        std::function<QQuickItem *(QQuickItem *)> find = [&](QQuickItem *at) -> QQuickItem * {
            if (at->objectName() == u"challengeCodeField"_s)
                return at;
            for (QQuickItem *child : at->childItems()) {
                if (QQuickItem *found = find(child))
                    return found;
            }
            return nullptr;
        };
        QQuickItem *code = find(app.window->contentItem());
        QVERIFY(code);
        code->setProperty("text", u"123456"_s);
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(code);
        QVERIFY(iface);
        QCOMPARE(iface->text(QAccessible::Name), u"رمز التحقق"_s);
        QVERIFY(iface->state().passwordEdit);
        QCOMPARE(iface->text(QAccessible::Value), QString());
        QCOMPARE(iface->textInterface()->characterCount(), 0);
    }
};

QTEST_MAIN(TestSecretFields)
#include "tst_secret_fields.moc"
