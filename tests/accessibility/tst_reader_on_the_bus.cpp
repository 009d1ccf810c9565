#include "AppScreenHarness.h"
#include "ServiceTestEnvironment.h"

#include "common/CtmStrings.h"
#include "platform/ControllerRegistry.h"
#include "platform/MessageHost.h"
#include "platform/Navigator.h"

#include <QAccessible>
#include <QApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QQuickItem>
#include <QtTest>
#include <unistd.h>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

constexpr auto registryService = "org.a11y.atspi.Registry";
constexpr auto objectEvents = "org.a11y.atspi.Event.Object";
constexpr auto accessibleInterface = "org.a11y.atspi.Accessible";
// AT-SPI's numbers for what a reader is told of a control.
constexpr uint stateChecked = 4;
constexpr uint roleCheckBox = 7;
constexpr uint rolePushButton = 43;
constexpr uint roleToggleButton = 62;

struct Heard
{
    QString sender;
    QString path;
    QString member;
    QString kind;
    int detail1 = 0;
};

} // namespace

// What a screen reader hears, taken from the accessibility bus as a reader
// takes it: a listener registered with the registry records every event Qt's
// bridge sends. Nothing is said about a secret while it is typed (not even
// how many characters it has); the show-password button is in the tree under
// the window, named in the language shown, and tells whether the password
// is shown; each password field is named by its own label.
class TestReaderOnTheBus : public QObject
{
    Q_OBJECT

    AppScreenHarness app;
    QDBusConnection bus{u"reader-test"_s};
    QString appName; // the app's name on the accessibility bus, from the first marker heard
    QList<Heard> heard;

    static QString pathOf(QObject *object)
    {
        QAccessibleInterface *iface = object ? QAccessible::queryAccessibleInterface(object) : nullptr;
        return iface ? u"/org/a11y/atspi/accessible/"_s + QString::number(QAccessible::uniqueId(iface)) : QString();
    }

    // Every event sent before this has reached the listener once the marker
    // sent now has: one sender's signals arrive in the order sent.
    bool flush()
    {
        const QString window = pathOf(app.window);
        const auto isMarker = [&](const Heard &event) {
            return event.path == window && event.member == u"PropertyChange"_s;
        };
        const auto markersHeard = [&] { return std::count_if(heard.cbegin(), heard.cend(), isMarker); };
        const auto before = markersHeard();
        // Sent again until heard: the bridge drops what comes before it has
        // joined the bus.
        for (int attempt = 0; attempt < 40; ++attempt) {
            QAccessibleEvent changed(app.window, QAccessible::NameChanged);
            QAccessible::updateAccessibility(&changed);
            if (QTest::qWaitFor([&] { return markersHeard() > before; }, 500)) {
                // The app's name on the bus is the one the marker came from.
                appName = std::find_if(heard.cbegin(), heard.cend(), isMarker)->sender;
                return true;
            }
        }
        return false;
    }

    QList<Heard> heardFrom(const QString &path) const
    {
        QList<Heard> from;
        for (const Heard &event : heard) {
            if (event.path == path)
                from << event;
        }
        return from;
    }

    static QString describe(const QList<Heard> &events)
    {
        QStringList lines;
        for (const Heard &event : events)
            lines << event.path + u' ' + event.member + u' ' + event.kind + u' ' + QString::number(event.detail1);
        return lines.join(u'\n');
    }

    // Asks the app over the bus, as a reader asks, while the app's own loop
    // runs to answer.
    QDBusMessage ask(const QString &path, const QString &interface, const QString &method,
                     const QVariantList &arguments = {})
    {
        QDBusMessage call = QDBusMessage::createMethodCall(appName, path, interface, method);
        call.setArguments(arguments);
        QDBusPendingCall pending = bus.asyncCall(call, 10000);
        if (!QTest::qWaitFor([&] { return pending.isFinished(); }, 12000))
            return QDBusMessage::createError(u"org.freedesktop.DBus.Error.NoReply"_s, u"no answer"_s);
        return pending.reply();
    }

    QVariant property(const QString &path, const QString &name)
    {
        const QDBusMessage reply = ask(path, u"org.freedesktop.DBus.Properties"_s, u"Get"_s,
                                       {QString::fromLatin1(accessibleInterface), name});
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return {};
        return qvariant_cast<QDBusVariant>(reply.arguments().constFirst()).variant();
    }

    QList<uint> states(const QString &path)
    {
        const QDBusMessage reply = ask(path, QString::fromLatin1(accessibleInterface), u"GetState"_s);
        QList<uint> words;
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
            reply.arguments().constFirst().value<QDBusArgument>() >> words;
        return words;
    }

    static bool has(const QList<uint> &words, uint state)
    {
        return words.size() > int(state / 32) && (words.at(int(state / 32)) >> (state % 32)) & 1u;
    }

    // Reached from the app's root, going down as a reader walks: each step's
    // children hold the next.
    bool reachableFromRoot(const QString &path)
    {
        QString at = path;
        for (int depth = 0; depth < 60; ++depth) {
            const QDBusMessage reply = ask(at, u"org.freedesktop.DBus.Properties"_s, u"Get"_s,
                                           {QString::fromLatin1(accessibleInterface), u"Parent"_s});
            if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
                return false;
            QString service;
            QDBusObjectPath parent;
            const QDBusArgument reference = qvariant_cast<QDBusVariant>(reply.arguments().constFirst())
                                                .variant()
                                                .value<QDBusArgument>();
            reference.beginStructure();
            reference >> service >> parent;
            reference.endStructure();
            const QDBusMessage children = ask(parent.path(), QString::fromLatin1(accessibleInterface),
                                              u"GetChildren"_s);
            if (children.type() != QDBusMessage::ReplyMessage || children.arguments().isEmpty())
                return false;
            bool listed = false;
            const QDBusArgument list = children.arguments().constFirst().value<QDBusArgument>();
            list.beginArray();
            while (!list.atEnd()) {
                QString childService;
                QDBusObjectPath child;
                list.beginStructure();
                list >> childService >> child;
                list.endStructure();
                listed = listed || child.path() == at;
            }
            list.endArray();
            if (!listed)
                return false;
            if (parent.path() == u"/org/a11y/atspi/accessible/root"_s)
                return true;
            at = parent.path();
        }
        return false;
    }

    bool open(const QString &page)
    {
        Navigator::instance().replaceAllNamed(u"/find_ticket"_s);
        if (!QTest::qWaitFor([&] { return app.item(u"findTicketPage"_s) != nullptr; }, 15000))
            return false;
        QVariantMap arguments;
        if (page.contains(u"ForgotPassword"_s))
            arguments[u"slug"_s] = u"slug-1"_s;
        Navigator::instance().push({QUrl(u"qrc:/qml/pages/"_s + page), arguments});
        return QTest::qWaitFor([&] { return app.still(); }, 15000);
    }

private slots:
    void seen(const QDBusMessage &message)
    {
        const QVariantList arguments = message.arguments();
        heard.append({message.service(), message.path(), message.member(), arguments.value(0).toString(), arguments.value(1).toInt()});
    }

    void initTestCase()
    {
        QVERIFY2(qEnvironmentVariableIsSet("BUS_READER_SESSION"), "runs under scripts/with-reader.sh");
        const QDBusMessage address = QDBusConnection::sessionBus().call(QDBusMessage::createMethodCall(
            u"org.a11y.Bus"_s, u"/org/a11y/bus"_s, u"org.a11y.Bus"_s, u"GetAddress"_s));
        QVERIFY2(address.type() == QDBusMessage::ReplyMessage, qPrintable(address.errorMessage()));
        bus = QDBusConnection::connectToBus(address.arguments().value(0).toString(), u"reader-test"_s);
        QVERIFY(bus.isConnected());
        QVERIFY(bus.connect(QString(), QString(), QString::fromLatin1(objectEvents), QString(), this,
                            SLOT(seen(QDBusMessage))));
        // A listener of its own, as a reader registers one.
        QDBusMessage registering = QDBusMessage::createMethodCall(
            QString::fromLatin1(registryService), u"/org/a11y/atspi/registry"_s, QString::fromLatin1(registryService),
            u"RegisterEvent"_s);
        registering.setArguments({u"object:"_s, QStringList(), QString()});
        const QDBusMessage registered = bus.call(registering);
        QVERIFY2(registered.type() == QDBusMessage::ReplyMessage, qPrintable(registered.errorMessage()));

        QVERIFY2(app.start(), "needs a display: run the tests under xvfb-run (see the README)");
        QVERIFY2(flush(), "the bridge sends nothing to the listener");
    }

    void cleanup()
    {
        MessageHost::instance().closeSnackBar();
        Navigator::instance().clear();
        ControllerRegistry::instance().clear();
    }

    void cleanupTestCase()
    {
        app.stop();
        QDBusConnection::disconnectFromBus(u"reader-test"_s);
    }

    // What the listener hears of a plain field: the characters typed. The
    // secret fields below are judged by the same listener.
    void plainFieldIsHeardAsTyped()
    {
        ServiceTestEnvironment env;
        QVERIFY(app.useLanguage(u"en"_s));
        QVERIFY(open(u"authentication/RegistrationPage.qml"_s));
        QVERIFY(app.type(u"regEmailInput"_s, u"a"_s));
        QVERIFY(flush());
        const QString path = pathOf(app.item(u"regEmailInput"_s));
        heard.clear();
        app.typeKeys(u"bcd"_s);
        QVERIFY(flush());
        int caretMoves = 0;
        for (const Heard &event : heardFrom(path))
            caretMoves += event.member == u"TextCaretMoved"_s;
        QVERIFY2(caretMoves >= 3, qPrintable(describe(heard)));
    }

    void typingASecretSaysNothing_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("rest");
        // The one-time code's four boxes are named as they fill, as they are
        // drawn; of the code's field itself nothing is heard either.
        QTest::addColumn<bool>("screenSilent");
        QTest::newRow("sign-in") << u"authentication/LoginPage.qml"_s << u"passwordField"_s << u"2s3cr3t"_s << true;
        QTest::newRow("registration") << u"authentication/RegistrationPage.qml"_s << u"regPasswordInput"_s
                                      << u"2s3cr3t"_s << true;
        QTest::newRow("registration again") << u"authentication/RegistrationPage.qml"_s << u"regRepasswordInput"_s
                                            << u"2s3cr3t"_s << true;
        QTest::newRow("new password") << u"profile_settings/ChangePasswordPage.qml"_s << u"newPasswordInput"_s
                                      << u"2s3cr3t"_s << true;
        QTest::newRow("recovery code") << u"authentication/ForgotPasswordVerificationPage.qml"_s
                                       << u"verificationCodeInput"_s << u"213"_s << false;
    }
    void typingASecretSaysNothing()
    {
        QFETCH(QString, page);
        QFETCH(QString, field);
        QFETCH(QString, rest);
        QFETCH(bool, screenSilent);
        ServiceTestEnvironment env;
        QVERIFY(app.useLanguage(u"en"_s));
        QVERIFY(open(page));
        // The field takes the focus and its first character: the reader is
        // told where it is.
        QVERIFY(app.type(field, u"4"_s));
        QVERIFY(flush());
        const QString path = pathOf(app.item(field));
        QVERIFY(!path.isEmpty());
        bool focusHeard = false;
        for (const Heard &event : heardFrom(path))
            focusHeard = focusHeard || (event.member == u"StateChanged"_s && event.kind == u"focused"_s);
        QVERIFY2(focusHeard, qPrintable(describe(heardFrom(path))));

        // Every key after it: nothing at all leaves the app, from the field
        // or from anything else on the screen, so no count can be made.
        heard.clear();
        app.typeKeys(rest);
        QCOMPARE(app.item(field)->property("text").toString(), u"4"_s + rest);
        QVERIFY(flush());
        QList<Heard> said = heard;
        const QString window = pathOf(app.window);
        said.removeIf([&](const Heard &event) {
            return (event.path == window && event.member == u"PropertyChange"_s) || (!screenSilent && event.path != path);
        });
        QVERIFY2(said.isEmpty(), qPrintable(describe(said)));
    }

    // The eye button beside a password field, as a reader finds and uses it.
    void showPasswordButtonOverTheBus_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("field");
        for (const auto &language : {u"en"_s, u"ar"_s}) {
            const QByteArray in = language.toLatin1();
            QTest::addRow("registration, %s", in.constData())
                << language << u"authentication/RegistrationPage.qml"_s << u"regPasswordInput"_s;
            QTest::addRow("confirmation, %s", in.constData())
                << language << u"profile_settings/ChangePasswordPage.qml"_s << u"repeatPasswordInput"_s;
        }
    }
    void showPasswordButtonOverTheBus()
    {
        QFETCH(QString, language);
        QFETCH(QString, page);
        QFETCH(QString, field);
        ServiceTestEnvironment env;
        QVERIFY(app.useLanguage(language));
        QVERIFY(open(page));
        QVERIFY(app.type(field, u"s3cret"_s));
        QQuickItem *input = app.item(field);
        QQuickItem *eye = app.item(field + u"Eye"_s);
        QVERIFY(input && eye);
        QVERIFY(flush());
        const QString path = pathOf(eye);
        QVERIFY(!path.isEmpty());
        QVERIFY2(reachableFromRoot(path), "the button is not in the tree a reader walks");
        QCOMPARE(property(path, u"Name"_s).toString(), CtmStrings::keyShowPassword());
        const QDBusMessage role = ask(path, QString::fromLatin1(accessibleInterface), u"GetRole"_s);
        QVERIFY(role.type() == QDBusMessage::ReplyMessage);
        const uint roleNumber = role.arguments().value(0).toUInt();
        // A button that stays down while the password shows.
        QVERIFY2(roleNumber == roleCheckBox || roleNumber == rolePushButton || roleNumber == roleToggleButton,
                 qPrintable(QString::number(roleNumber)));
        QVERIFY(!has(states(path), stateChecked));

        // Pressed as a reader presses it: the password shows, and the
        // button says so.
        const QDBusMessage pressed = ask(path, u"org.a11y.atspi.Action"_s, u"DoAction"_s, {0});
        QVERIFY2(pressed.type() == QDBusMessage::ReplyMessage, qPrintable(pressed.errorMessage()));
        QTRY_COMPARE(input->property("echoMode").toInt(), 0 /* TextInput.Normal */);
        QTRY_VERIFY(has(states(path), stateChecked));

        // Keys typed on the button are not typed into the field.
        eye->forceActiveFocus(Qt::TabFocusReason);
        QTRY_VERIFY(eye->hasActiveFocus());
        app.typeKeys(u"xyz"_s);
        QCOMPARE(input->property("text").toString(), u"s3cret"_s);
        QVERIFY(input->property("echoMode").toInt() == 0);
    }

    // With a reader listening, each password field is named by its own label.
    void passwordFieldsNamedByTheirLabels_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::newRow("registration") << u"authentication/RegistrationPage.qml"_s << u"regPasswordInput"_s
                                      << u"regRepasswordInput"_s;
        QTest::newRow("change password") << u"profile_settings/ChangePasswordPage.qml"_s << u"newPasswordInput"_s
                                         << u"repeatPasswordInput"_s;
        QTest::newRow("sign-in") << u"authentication/LoginPage.qml"_s << u"passwordField"_s << QString();
    }
    void passwordFieldsNamedByTheirLabels()
    {
        QFETCH(QString, page);
        QFETCH(QString, first);
        QFETCH(QString, second);
        ServiceTestEnvironment env;
        QVERIFY(app.useLanguage(u"en"_s));
        QVERIFY(open(page));
        QTRY_VERIFY(app.item(first));
        const QString firstName = property(pathOf(app.item(first)), u"Name"_s).toString();
        if (second.isEmpty()) {
            QCOMPARE(firstName, CtmStrings::loginPass());
            return;
        }
        QCOMPARE(firstName, CtmStrings::regPassMust());
        QCOMPARE(property(pathOf(app.item(second)), u"Name"_s).toString(), CtmStrings::regRePassMust());
    }
};

int main(int argc, char **argv)
{
    // Always as a reader meets the app, on an accessibility bus of its own
    // (where no other app's events are heard, however many tests run at
    // once): started again inside the project's reader session.
    if (!qEnvironmentVariableIsSet("BUS_READER_OWN_SESSION")) {
        static const QByteArray script = QByteArrayLiteral(BUS_SOURCE_DIR) + "/scripts/with-reader.sh";
        std::vector<char *> again{const_cast<char *>(script.constData()), const_cast<char *>("--"),
                                  const_cast<char *>("/usr/bin/env"), const_cast<char *>("BUS_READER_OWN_SESSION=1")};
        for (int i = 0; i < argc; ++i)
            again.push_back(argv[i]);
        again.push_back(nullptr);
        execv(script.constData(), again.data());
        perror("scripts/with-reader.sh");
        return 2;
    }
    QApplication application(argc, argv);
    TestReaderOnTheBus test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_reader_on_the_bus.moc"
