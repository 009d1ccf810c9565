// The app's snack bars and dialogs, and the colours, styles and theme helper
// they and the screens are drawn with.

#include "common/AppGlobals.h"
#include "common/CtmAlertDialog.h"
#include "common/CtmColors.h"
#include "common/CtmStrings.h"
#include "common/CtmStyle.h"
#include "common/ThemeHelper.h"
#include "platform/Connectivity.h"
#include "platform/MessageHost.h"
#include "platform/Navigator.h"
#include "platform/Platform.h"

#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;

// Lets the enum be a column of a data table, where QTest stores values by their meta-type.
Q_DECLARE_METATYPE(Connectivity::State)

namespace {
// Collects the labels in button order, so one comparison checks the number of buttons, their order
// and their texts. An empty map, as for a closed dialog, gives an empty list.
QStringList labelsOf(const QVariantMap &shown)
{
    QStringList labels;
    for (const QVariant &b : shown.value(u"buttons"_s).toList())
        labels << b.toMap().value(u"label"_s).toString();
    return labels;
}

// An index past the end yields an empty map rather than an assertion inside the list, so a missing
// button shows up as a failed comparison in the calling test.
QVariantMap buttonOf(const QVariantMap &shown, int index)
{
    return shown.value(u"buttons"_s).toList().value(index).toMap();
}
} // namespace

// Checks messages as data, without drawing them: snack bars are read from MessageHost's history,
// dialogs from the map that shownDialog() returns for an entry id. pressButton() stands in for a
// tap. Navigator, MessageHost, AppGlobals and the theme are shared by the whole process, so init()
// has to restore whatever a test changes.
class TestAlertDialogs : public QObject
{
    Q_OBJECT

    MessageHost &host = MessageHost::instance();
    Navigator &nav = Navigator::instance();
    // Not owned: Platform holds the object, and this pointer only lets the tests switch its state.
    FakeConnectivity *connectivity = nullptr;

    // Runs the event loop until everything queued so far has run.
    void settle()
    {
        bool done = false;
        QTimer::singleShot(0, [&done] { done = true; });
        QTRY_VERIFY(done);
    }

private slots:
    void initTestCase()
    {
        auto net = std::make_unique<FakeConnectivity>();
        connectivity = net.get();
        Platform::setConnectivity(std::move(net));
        // Every route name resolves to the same placeholder address, since these tests look at the
        // depth and kind of entries and not at the screens behind them.
        nav.setRouteResolver([](const QString &, const QVariant &) { return RouteSpec{QUrl(u"qrc:/x.qml"_s), {}}; });
    }

    // Runs before each test and each data row. It leaves exactly one page on the navigator, so an
    // open dialog makes the depth 2 and closing it brings the depth back to 1.
    void init()
    {
        nav.clear();
        nav.pushNamed(u"/find_ticket"_s);
        host.closeSnackBar();
        // The size checks count from zero, so bars and dialogs recorded by an earlier test must be
        // gone.
        host.clearHistory();
        connectivity->setState(Connectivity::State::Online);
        AppGlobals::reset();
        // The theme colour is set separately from AppGlobals, and one test changes it to
        // 0xFF112233; without this line that colour would reach later tests that expect
        // CtmColors::primaryColor().
        ThemeHelper::setThemePrimaryColor(CtmColors::primaryColor());
    }

    void serverErrorSnackBarFollowsConnectivity_data()
    {
        QTest::addColumn<Connectivity::State>("state");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("icon");

        // Online keeps the caller's title and message. Offline replaces both with the no-internet
        // texts and changes the icon, because the server is then not what the user has to hear
        // about.
        QTest::newRow("online") << Connectivity::State::Online << u"Error"_s << u"Server"_s << u"error"_s;
        QTest::newRow("offline") << Connectivity::State::Offline << CtmStrings::keyNoInternet()
                                 << CtmStrings::keyCheckInternet() << u"wifi_off"_s;
        QTest::newRow("unknown counts as online") << Connectivity::State::Unknown << u"Error"_s << u"Server"_s
                                                  << u"error"_s;
    }

    void serverErrorSnackBarFollowsConnectivity()
    {
        QFETCH(Connectivity::State, state);
        QFETCH(QString, title);
        QFETCH(QString, message);
        QFETCH(QString, icon);

        // The state is set before the call, since the connectivity check that follows decides
        // which texts are shown.
        connectivity->setState(state);
        CtmAlertDialog::apiServerErrorAlertDialog(u"Error"_s, u"Server"_s);
        QVERIFY(host.snackBarHistory().isEmpty()); // after the check, not inside the call
        // The bar arrives through the event loop, so the test has to wait here; a plain comparison
        // would still see an empty history.
        QTRY_COMPARE(host.snackBarHistory().size(), 1);
        const auto &bar = host.snackBarHistory().constFirst();
        QCOMPARE(bar.title, title);
        QCOMPARE(bar.message, message);
        QCOMPARE(bar.icon, icon);
        // Background, text colour, duration and position are the same in all three rows;
        // connectivity changes just the title, message and icon.
        QCOMPARE(bar.background, QColor::fromRgba(0xFFFF5252));
        QCOMPARE(bar.textColor, QColor(Qt::white));
        QCOMPARE(bar.durationMs, 4000);
        QCOMPARE(bar.atTop, false);
    }

    // A snack bar stays long enough to be read: 4 s for a short text, longer
    // for a long one, never for ever.
    void snackBarsStayLongEnoughToRead()
    {
        CtmAlertDialog::fieldAlertDialog(u"Alert"_s, u"Select a boarding point"_s);
        // 102 characters, enough to lift the duration above the 4000 ms that the short text gets.
        const QString longText = QString(u"Your session has ended. Please sign in again: your payment is kept "_s
                                         u"and your booking will be confirmed."_s);
        CtmAlertDialog::fieldAlertDialog(u"Sign In Again"_s, longText);
        CtmAlertDialog::fieldAlertDialog(u"Alert"_s, QString(2000, u'x'));
        // These bars are recorded during the call itself, unlike the server error bar, so no
        // waiting is needed. The history keeps all three, although each new bar follows directly
        // on the last.
        QCOMPARE(host.snackBarHistory().size(), 3);
        QCOMPARE(host.snackBarHistory().at(0).durationMs, 4000);
        QVERIFY(host.snackBarHistory().at(1).durationMs > 5000);
        // 2000 characters hit the upper limit of exactly 10000 ms. Together with the 4000 ms of
        // the first bar this fixes both ends of the range.
        QCOMPARE(host.snackBarHistory().at(2).durationMs, 10000);
    }

    void fieldAndSuccessSnackBars()
    {
        CtmAlertDialog::fieldAlertDialog(u"Alert"_s, u"Select a boarding point"_s);
        CtmAlertDialog::successAlertDialog(u"Success"_s, u"Booked"_s);
        QCOMPARE(host.snackBarHistory().size(), 2);
        const auto &field = host.snackBarHistory().at(0);
        QCOMPARE(field.background, CtmColors::appRedColor());
        // A field alert carries no icon, while the success bar below names one.
        QCOMPARE(field.icon, QString());
        QCOMPARE(field.message, u"Select a boarding point"_s);
        const auto &success = host.snackBarHistory().at(1);
        QCOMPARE(success.background, QColor::fromRgba(0xFF4CAF50));
        QCOMPARE(success.icon, u"check_circle"_s);
        // snackBar() is the bar on show now, whereas snackBarHistory() keeps the earlier one as
        // well.
        QCOMPARE(host.snackBar().value(u"title"_s).toString(), u"Success"_s); // the newer one shows
    }

    // Each button closes the dialog first and runs its action after.
    void confirmationDialogButtons_data()
    {
        // The button column is the index passed to pressButton(): 0 is cancel, 1 is confirm, the
        // same order as the labels.
        QTest::addColumn<int>("button");
        QTest::addColumn<QString>("ran");

        QTest::newRow("cancel") << 0 << u"cancel"_s;
        QTest::newRow("confirm") << 1 << u"confirm"_s;
    }

    void confirmationDialogButtons()
    {
        QFETCH(int, button);
        QFETCH(QString, ran);

        QStringList events;
        CtmAlertDialog::ConfirmationOptions options;
        // Each action notes the depth at the moment it runs. Depth 1 proves that the dialog had
        // already left the navigator; an action run before closing would note depth 2.
        options.onCancel = [&] { events << u"cancel at depth %1"_s.arg(nav.depth()); };
        const int entry = CtmAlertDialog::showConfirmationDialog(
            u"Logout"_s, u"Are you sure you want to logout?"_s, u"Logout"_s,
            [&] { events << u"confirm at depth %1"_s.arg(nav.depth()); }, options, [&] { events << u"finished"_s; });
        // The page pushed by init() plus this dialog.
        QCOMPARE(nav.depth(), 2);
        QCOMPARE(nav.top()->kind, Navigator::Kind::Dialog);

        const QVariantMap shown = CtmAlertDialog::shownDialog(entry);
        QCOMPARE(shown.value(u"title"_s).toString(), u"Logout"_s);
        // cancelText was left unset in the options, so the first button falls back to keyNo().
        QCOMPARE(labelsOf(shown), (QStringList{CtmStrings::keyNo(), u"Logout"_s}));
        QCOMPARE(buttonOf(shown, 0).value(u"style"_s).toString(), u"outlined"_s);
        QCOMPARE(buttonOf(shown, 0).value(u"color"_s).value<QColor>(), CtmColors::appGrayColor());
        // "No" is as pressable as it looks: dark text, not the grey of a disabled button.
        QCOMPARE(buttonOf(shown, 0).value(u"textColor"_s).value<QColor>(), CtmColors::blackColor());
        QCOMPARE(buttonOf(shown, 1).value(u"style"_s).toString(), u"filled"_s);
        QCOMPARE(buttonOf(shown, 1).value(u"color"_s).value<QColor>(), CtmColors::appRedColor());
        QCOMPARE(buttonOf(shown, 1).value(u"bold"_s).toBool(), true);
        QCOMPARE(shown.value(u"icon"_s).toString(), QString());
        // Confirmation dialogs open in 200 ms, information dialogs in 300 ms, as infoDialog()
        // checks.
        QCOMPARE(shown.value(u"enterDuration"_s).toInt(), 200);
        QCOMPARE(host.dialogHistory().constLast().kind, u"confirmation"_s);

        QVERIFY(CtmAlertDialog::pressButton(entry, button));
        // The order matters as well as the content: for the cancel row the list is "cancel at
        // depth 1", then "finished". The finished callback runs whichever button was pressed.
        QCOMPARE(events, (QStringList{ran + u" at depth 1"_s, u"finished"_s}));
        QVERIFY(CtmAlertDialog::shownDialog(entry).isEmpty());
        QVERIFY(!CtmAlertDialog::pressButton(entry, button)); // gone: a second tap does nothing
    }

    void confirmationDialogOptions()
    {
        CtmAlertDialog::ConfirmationOptions options;
        options.cancelText = u"Stay"_s;
        // Overrides the red that the confirm button otherwise gets, as confirmationDialogButtons()
        // checks.
        options.confirmBtnColor = QColor(0xFF00AA00);
        const int entry = CtmAlertDialog::showConfirmationDialog(u"T"_s, u"M"_s, u"Go"_s, {}, options);
        const QVariantMap shown = CtmAlertDialog::shownDialog(entry);
        QCOMPARE(labelsOf(shown), (QStringList{u"Stay"_s, u"Go"_s}));
        QCOMPARE(buttonOf(shown, 1).value(u"color"_s).value<QColor>(), QColor(0xFF00AA00));
        // Without onCancel the cancel button only closes.
        QVERIFY(CtmAlertDialog::pressButton(entry, 0));
        // The confirm action was empty too, so the drop from depth 2 to 1 is all that this press
        // can show.
        QCOMPARE(nav.depth(), 1);
    }

    void backClosesWithoutAnyAction()
    {
        QStringList events;
        CtmAlertDialog::bioMetricDialog([&] { events << u"cancel"_s; }, [&] { events << u"add"_s; });
        // The id is read from the navigator, where the dialog just opened is the top entry.
        const int entry = nav.topEntryId();
        const QVariantMap shown = CtmAlertDialog::shownDialog(entry);
        QCOMPARE(shown.value(u"title"_s).toString(), u"Biometric Authentication"_s);
        QCOMPARE(shown.value(u"message"_s).toString(),
                 u"Do you want add Fingerprint or Face Authentication?\nIt will be used in future login"_s);
        QCOMPARE(labelsOf(shown), (QStringList{u"Cancel"_s, u"Add"_s}));
        QCOMPARE(buttonOf(shown, 1).value(u"color"_s).value<QColor>(), CtmColors::appRedColor());
        // Going back removes the entry without passing through pressButton(), so neither the
        // cancel nor the add action may run. Back is not the same as pressing Cancel.
        nav.back();
        QCOMPARE(nav.depth(), 1);
        QVERIFY(events.isEmpty());
        QVERIFY(CtmAlertDialog::shownDialog(entry).isEmpty());
    }

    void infoDialog()
    {
        int confirmed = 0;
        // The empty third argument asks for the default button text, which is "OK"; the call
        // further down passes its own text and gets it unchanged.
        const int entry = CtmAlertDialog::showInfoDialog(u"Sent"_s, u"Line one\nLine two"_s, {}, [&] { ++confirmed; });
        QVariantMap shown = CtmAlertDialog::shownDialog(entry);
        QCOMPARE(labelsOf(shown), QStringList{u"OK"_s});
        QCOMPARE(buttonOf(shown, 0).value(u"color"_s).value<QColor>(), CtmColors::primaryColor());
        QCOMPARE(buttonOf(shown, 0).value(u"textColor"_s).value<QColor>(), QColor(Qt::white));
        QCOMPARE(shown.value(u"icon"_s).toString(), u"info_outline"_s);
        QCOMPARE(shown.value(u"iconColor"_s).value<QColor>(), CtmColors::primaryColor());
        QCOMPARE(shown.value(u"enterDuration"_s).toInt(), 300);
        QVERIFY(CtmAlertDialog::pressButton(entry, 0));
        // A counter rather than a flag, so an action that ran twice would fail the test.
        QCOMPARE(confirmed, 1);
        QCOMPARE(nav.depth(), 1);

        // The first dialog is already closed here, so this one gets an entry of its own. It stays
        // open until the next init() clears the navigator.
        const int other = CtmAlertDialog::showInfoDialog(u"T"_s, u"M"_s, u"Understood, thank you very much"_s);
        QCOMPARE(labelsOf(CtmAlertDialog::shownDialog(other)), QStringList{u"Understood, thank you very much"_s});
    }

    // A custom dialog's buttons do what the caller made them do; closing is theirs.
    void customDialogButtonsCloseOnlyWhenTold()
    {
        int applied = 0;
        bool finished = false;
        CtmAlertDialog::Button apply{u"Apply"_s, CtmAlertDialog::Button::Style::Filled, CtmColors::primaryColor(),
                                     Qt::white, true, false, [&] { ++applied; }};
        // Close has an empty action, so its closing cannot come from a callback. The dialog must
        // go because of how the button itself is set up.
        CtmAlertDialog::Button close{u"Close"_s, CtmAlertDialog::Button::Style::Text, Qt::transparent, Qt::black,
                                     false, true, {}};
        const int entry = CtmAlertDialog::showCustomDialog({apply, close}, QUrl(u"qrc:/qml/x/Filter.qml"_s),
                                                           {{u"max"_s, 6}}, u"Filter"_s, [&] { finished = true; });
        const QVariantMap shown = CtmAlertDialog::shownDialog(entry);
        // A custom dialog has no message text; its content is named by customSource, and
        // customProperties carries the values meant for it.
        QCOMPARE(shown.value(u"message"_s).toString(), QString());
        QCOMPARE(shown.value(u"customSource"_s).toUrl(), QUrl(u"qrc:/qml/x/Filter.qml"_s));
        QCOMPARE(shown.value(u"customProperties"_s).toMap().value(u"max"_s).toInt(), 6);
        QVERIFY(CtmAlertDialog::pressButton(entry, 0));
        // The second press must succeed as well, because Apply leaves the dialog open: applied
        // reaches 2 while the depth stays 2 and finished stays false.
        QVERIFY(CtmAlertDialog::pressButton(entry, 0));
        QCOMPARE(applied, 2);
        QCOMPARE(nav.depth(), 2);
        QVERIFY(!finished);
        QVERIFY(CtmAlertDialog::pressButton(entry, 1));
        QCOMPARE(nav.depth(), 1);
        QVERIFY(finished);
    }

    // An action that opens the next dialog does so once this one is gone.
    void actionMayOpenTheNextDialog()
    {
        // Starts at -1 so that an action that never ran cannot pass the comparison with the top
        // entry's id.
        int second = -1;
        const int first = CtmAlertDialog::showConfirmationDialog(u"A"_s, u"a"_s, u"Next"_s, [&] {
            second = CtmAlertDialog::showInfoDialog(u"B"_s, u"b"_s);
        });
        QVERIFY(CtmAlertDialog::pressButton(first, 1));
        // The depth is 2 and not 3: the first dialog was removed before its action pushed the
        // second. Were the order reversed, closing the top entry could take away the new dialog.
        QCOMPARE(nav.depth(), 2);
        QCOMPARE(nav.topEntryId(), second);
        QCOMPARE(CtmAlertDialog::shownDialog(second).value(u"title"_s).toString(), u"B"_s);
    }

    void actionThatThrowsStaysInside()
    {
        const int entry = CtmAlertDialog::showInfoDialog(u"T"_s, u"M"_s, {}, [] { throw std::runtime_error("boom"); });
        // The press still counts as handled and the exception does not reach the caller. The
        // dialog is closed all the same, so a failing action cannot leave it stuck on the screen.
        QVERIFY(CtmAlertDialog::pressButton(entry, 0));
        QCOMPARE(nav.depth(), 1);
    }

    void alartDialogHasOneOkButton()
    {
        // alartDialog() only describes the dialog; show() puts it on the navigator and returns the
        // entry id.
        const int entry = CtmAlertDialog::show(ThemeHelper::alartDialog(u"Code sent"_s, u"Check your e-mail"_s));
        const QVariantMap shown = CtmAlertDialog::shownDialog(entry);
        QCOMPARE(labelsOf(shown), QStringList{CtmStrings::keyOk()});
        QCOMPARE(buttonOf(shown, 0).value(u"style"_s).toString(), u"text"_s);
        // 0x61 is the alpha byte, 97 of 255. fromRgba() keeps it, while the QColor constructor
        // that takes a QRgb would make the colour opaque.
        QCOMPARE(buttonOf(shown, 0).value(u"color"_s).value<QColor>(), QColor::fromRgba(0x61000000));
        QVERIFY(CtmAlertDialog::pressButton(entry, 0));
        QCOMPARE(nav.depth(), 1);
    }

    void buttonStyleFollowsTheSettings_data()
    {
        QTest::addColumn<bool>("applied");
        QTest::addColumn<QString>("colour");
        QTest::addColumn<QColor>("background");

        // The colour is readable here, yet the fallback red is expected: until settings are
        // applied, the stored value is ignored.
        QTest::newRow("before any settings") << false << u"#00FF00"_s << QColor::fromRgba(0xFFF44336);
        QTest::newRow("settings applied") << true << u"#1E8449"_s << QColor::fromRgba(0xFF1E8449);
        // Eight digits begin with the alpha byte, so 801E8449 is the same green at 128 of 255.
        // This row also shows that the leading # may be left out.
        QTest::newRow("eight digits") << true << u"801E8449"_s << QColor::fromRgba(0x801E8449);
        // "green" is a name QColor itself would understand, but hex digits are the form accepted
        // here, so the fallback red is used.
        QTest::newRow("unreadable colour") << true << u"green"_s << QColor::fromRgba(0xFFF44336);
    }

    void buttonStyleFollowsTheSettings()
    {
        QFETCH(bool, applied);
        QFETCH(QString, colour);
        QFETCH(QColor, background);

        // The spy has to exist before the setters run, since it records just the signals sent
        // after its creation.
        QSignalSpy changed(&ThemeHelper::instance(), &ThemeHelper::buttonStyleChanged);
        AppGlobals::setSettingsButtonColor(colour);
        AppGlobals::setSettingsApplied(applied);
        const QVariantMap style = ThemeHelper::instance().buttonStyle();
        QCOMPARE(style.value(u"background"_s).value<QColor>(), background);
        QCOMPARE(style.value(u"radius"_s).toInt(), 10);
        QCOMPARE(style.value(u"minimumWidth"_s).toInt(), 50);
        QCOMPARE(style.value(u"minimumHeight"_s).toInt(), 50);
        QCOMPARE(style.value(u"shadowColor"_s).value<QColor>().alpha(), 0);
        // Asks for at least one signal and not an exact number, because two settings change and
        // each may announce itself.
        QVERIFY(!changed.isEmpty());
    }

    void boxDecorationUsesThePrimaryColourForEmptyColours()
    {
        // A colour found nowhere else in this test, so a match proves that the value was read from
        // the theme and is not a fixed default.
        ThemeHelper::setThemePrimaryColor(QColor(0xFF112233));
        const auto &theme = ThemeHelper::instance();
        // With no arguments both ends of the gradient fall back to the primary colour. The next
        // two calls pass an empty first colour and then two real ones, which shows that each end
        // falls back by itself.
        auto deco = theme.buttonBoxDecoration();
        QCOMPARE(deco.value(u"color1"_s).value<QColor>(), QColor(0xFF112233));
        QCOMPARE(deco.value(u"color2"_s).value<QColor>(), QColor(0xFF112233));
        deco = theme.buttonBoxDecoration(QString(), u"#757575"_s);
        QCOMPARE(deco.value(u"color1"_s).value<QColor>(), QColor(0xFF112233));
        QCOMPARE(deco.value(u"color2"_s).value<QColor>(), QColor(0xFF757575));
        deco = theme.buttonBoxDecoration(u"#AAAAAA"_s, u"#757575"_s);
        QCOMPARE(deco.value(u"color1"_s).value<QColor>(), QColor(0xFFAAAAAA));
        QCOMPARE(deco.value(u"radius"_s).toInt(), 10);
        // Alpha 0x42 is 66 of 255, about a quarter black, so the comparison needs fromRgba() to
        // keep it.
        QCOMPARE(deco.value(u"shadowColor"_s).value<QColor>(), QColor::fromRgba(0x42000000));
        QCOMPARE(deco.value(u"shadowOffsetY"_s).toInt(), 4);
        QCOMPARE(deco.value(u"shadowBlur"_s).toInt(), 5);

        QCOMPARE(theme.modernButtonStyle().value(u"background"_s).value<QColor>(), QColor(0xFF112233));
        QCOMPARE(theme.modernButtonStyle().value(u"radius"_s).toInt(), 12);
        const auto input = theme.modernTextInputDecoration(u"E-mail"_s, u"you@example.com"_s, u"mail"_s);
        // Only the focused border follows the theme; the enabled and error borders are fixed
        // colours.
        QCOMPARE(input.value(u"focusedBorderColor"_s).value<QColor>(), QColor(0xFF112233));
        QCOMPARE(input.value(u"enabledBorderColor"_s).value<QColor>(), QColor::fromRgba(0xFFE0E0E0));
        QCOMPARE(input.value(u"errorBorderColor"_s).value<QColor>(), QColor::fromRgba(0xFFF44336));
        QCOMPARE(input.value(u"errorBorderWidth"_s).toDouble(), 1.5);
        QCOMPARE(input.value(u"suffixIcon"_s).toString(), u"mail"_s);
        // The other way round from the modern input: here the label takes the primary colour and
        // the focused border stays grey.
        const auto contact = theme.textInputDecoration(u"Name"_s);
        QCOMPARE(contact.value(u"labelColor"_s).value<QColor>(), QColor(0xFF112233));
        QCOMPARE(contact.value(u"focusedBorderColor"_s).value<QColor>(), CtmColors::appGrayColor());
        QCOMPARE(contact.value(u"enabledBorderColor"_s).value<QColor>(), CtmColors::appGray400Color());
        QCOMPARE(contact.value(u"errorBorderColor"_s).value<QColor>(), CtmColors::appRedColor());
        QCOMPARE(contact.value(u"hasPlainBorder"_s).toBool(), false);
        QCOMPARE(theme.inputBoxDecorationShaddow().value(u"shadowColor"_s).value<QColor>(), QColor::fromRgba(0x1A000000));
    }

    void coloursAndStyles()
    {
        QCOMPARE(CtmColors::primaryColor(), QColor::fromRgba(0xFF3498DB));
        QCOMPARE(CtmColors::appScaffoldBgColor(), QColor::fromRgba(0xFFF5F7FA));
        QCOMPARE(CtmColors::blackColor(), QColor::fromRgba(0xFF2C3E50));
        // Adding or removing a colour in the list changes this count, so the number has to be
        // updated with it.
        QCOMPARE(CtmColors::all().size(), 12);
        // The checkout key style is pure black, never the app's dark slate.
        QCOMPARE(*CtmStyle::cTxtFormatKeyStyle().color, QColor::fromRgba(0xFF000000));
        QVERIFY(*CtmStyle::cTxtFormatKeyStyle().color != CtmColors::blackColor());
        // Size is optional, and unset is different from zero: this style sets a colour and a
        // weight but leaves the size open.
        QVERIFY(!CtmStyle::cTxtFormatKeyStyle().size.has_value());
        QCOMPARE(CtmStyle::cTxtFormatKeyStyle().weight, 600);
        // Compares the styles as a whole, so a change to one alone fails here.
        QVERIFY(CtmStyle::ctmSignUpTxtStyle() == CtmStyle::ctmPaymentBtnTxtStyle());
        QCOMPARE(*CtmStyle::ctmPaymentBtnTxtStyle().size, 20.0);
        QCOMPARE(*CtmStyle::ctmPaymentBtnTxtStyleSize14().size, 14.0);
        QCOMPARE(CtmStyle::decorationBorderAll10().radius, 10.0);
        QVERIFY(!CtmStyle::decorationBorderAll10().color.has_value());
        // QMarginsF takes left, top, right, bottom: 20 at the sides, 10 above and below.
        QCOMPARE(CtmStyle::pageRootPadding(), QMarginsF(20, 10, 20, 10));
        // all() offers the styles by name as nested maps, so a misspelt name would give an empty
        // map and a weight of 0.
        QCOMPARE(CtmStyle::all().value(u"textWhiteColorBold"_s).toMap().value(u"weight"_s).toInt(), 600);
    }
};

// Starts without a GUI application, so this test needs no display; colours and maps work without
// one.
QTEST_GUILESS_MAIN(TestAlertDialogs)
#include "tst_alert_dialogs.moc"
