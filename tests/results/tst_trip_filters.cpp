/*
 * Exercises the trip results filter in three layers: turning a start time text into an hour and
 * the hour into a band, testing one trip against given selections, and running a registered
 * controller that keeps selections and loads company names. The first two layers call static
 * functions with data tables, so they need no service. The controller tests build a
 * ServiceTestEnvironment first and then register the filter, since registration starts the company
 * request. They attach a signal spy and let the event loop run until the reply has been handled,
 * then check the names, the selections and the snack bar history.
 */
#include "ServiceTestEnvironment.h"

#include "common/AppGlobals.h"
#include "common/CtmStrings.h"
#include "controllers/booking/FilterController.h"
#include "models/FindTicketListModel.h"
#include "models/LanguageModel.h"
#include "platform/ControllerRegistry.h"
#include "platform/MessageHost.h"

#include <QSignalSpy>
#include <QtTest>
#include <optional>

using namespace Qt::StringLiterals;
using Json = nlohmann::ordered_json;

// Makes std::optional<int> known to Qt's meta-type system, through which QTest columns store and
// fetch their values. The macro specialises a Qt template, so it stands at global scope and not
// inside the anonymous namespace below.
Q_DECLARE_METATYPE(std::optional<int>)

namespace {
// Builds a trip through the model's own JSON parsing. A null pointer leaves the key out
// altogether, which is a different input from a key holding an empty text, so callers can test a
// trip that lacks the value.
FindTicketListModel trip(const char *busType, const char *company, const char *start)
{
    Json json = Json::object();
    json["id"] = "1";
    if (busType)
        json["trip_bus_types"] = busType;
    if (company)
        json["companyName"] = company;
    if (start)
        json["start_time"] = start;
    return FindTicketListModel::fromJson(json);
}

// The order counts: bandLabelsFollowTheTexts compares this list with timeBandLabels() element by
// element. tripTest passes it in explicitly, so its rows do not depend on which language texts are
// loaded.
const QStringList labels{u"Morning"_s, u"Afternoon"_s, u"Evening"_s, u"Night"_s};

// Constructs a new controller for each call and returns the shared pointer that the registry hands
// back. Because registering starts the company request, a scripted reply has to be in place before
// this is called.
std::shared_ptr<FilterController> registeredFilter()
{
    return ControllerRegistry::instance().put(std::make_shared<FilterController>());
}
} // namespace

// The results filters: the time bands at their edges, the bus type and
// company tests, the selections, and the company list from the service.
class TestTripFilters : public QObject
{
    Q_OBJECT

private slots:
    // Each row pairs a text with the hour expected from it, and an empty optional means that the
    // text is refused. With a marker the hour must be 1 to 12: 12 AM becomes 0, 12 PM stays 12,
    // and other PM hours gain 12, so 8:59 PM gives 20. Without a marker the hour runs from 0 to
    // 23.
    void hourOfStartTime_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::optional<int>>("hour");
        // This row and the next eight sit on or near the band edges, such as 5:59 AM (hour 5)
        // against 6:00 AM (hour 6).
        QTest::newRow("12:05 AM") << u"12:05 AM"_s << std::optional<int>(0);
        QTest::newRow("5:59 AM") << u"5:59 AM"_s << std::optional<int>(5);
        QTest::newRow("6:00 AM") << u"6:00 AM"_s << std::optional<int>(6);
        QTest::newRow("11:59 AM") << u"11:59 AM"_s << std::optional<int>(11);
        QTest::newRow("12:30 PM") << u"12:30 PM"_s << std::optional<int>(12);
        QTest::newRow("4:59 PM") << u"4:59 PM"_s << std::optional<int>(16);
        QTest::newRow("5:00 PM") << u"5:00 PM"_s << std::optional<int>(17);
        QTest::newRow("8:59 PM") << u"8:59 PM"_s << std::optional<int>(20);
        QTest::newRow("9:00 PM") << u"9:00 PM"_s << std::optional<int>(21);
        // Covers three tolerances at once: surrounding spaces, a leading zero and a lower-case
        // marker. 8 PM gives 20.
        QTest::newRow("lower case, leading zero") << u" 08:30 pm "_s << std::optional<int>(20);
        QTest::newRow("24-hour") << u"14:30"_s << std::optional<int>(14);
        QTest::newRow("24-hour with seconds") << u"06:15:00"_s << std::optional<int>(6);
        QTest::newRow("midnight 24-hour") << u"0:10"_s << std::optional<int>(0);
        QTest::newRow("Arabic marker, morning") << u"8:30 ص"_s << std::optional<int>(8);
        QTest::newRow("Arabic marker, evening") << u"8:30 م"_s << std::optional<int>(20);
        // The digits read 9:45 and the marker is the evening one, so the hour is 9 + 12 = 21.
        QTest::newRow("Arabic-Indic digits") << u"٩:٤٥ م"_s << std::optional<int>(21);
        QTest::newRow("absent") << u"null"_s << std::optional<int>();
        QTest::newRow("empty") << u""_s << std::optional<int>();
        // A marker rules out the 24-hour reading: the text is refused, not taken as hour 13.
        QTest::newRow("hour 13 with PM") << u"13:00 PM"_s << std::optional<int>();
        QTest::newRow("hour 24") << u"24:00"_s << std::optional<int>();
        QTest::newRow("minute 60") << u"7:60 AM"_s << std::optional<int>();
        QTest::newRow("words") << u"morning"_s << std::optional<int>();
        QTest::newRow("marker without a space") << u"7:30PM"_s << std::optional<int>(19);
        QTest::newRow("marker in mixed case") << u"7:30 pM"_s << std::optional<int>(19);
        QTest::newRow("noon") << u"12:00 PM"_s << std::optional<int>(12);
        QTest::newRow("seconds and fraction") << u"18:05:09.250"_s << std::optional<int>(18);
        QTest::newRow("seconds and fraction with marker") << u"6:05:09.5 PM"_s << std::optional<int>(18);
        QTest::newRow("extended Arabic-Indic digits") << u"۷:۳۰"_s << std::optional<int>(7);
        // A fraction is optional, but once the point is there at least one digit must follow it.
        QTest::newRow("fraction without digits") << u"18:05:09."_s << std::optional<int>();
        QTest::newRow("second 60") << u"7:30:60"_s << std::optional<int>();
        QTest::newRow("one-digit second") << u"7:30:5"_s << std::optional<int>();
        QTest::newRow("three-digit hour") << u"123:00"_s << std::optional<int>();
        QTest::newRow("one-digit minute") << u"7:5 AM"_s << std::optional<int>();
        QTest::newRow("three-digit minute") << u"7:300"_s << std::optional<int>();
        QTest::newRow("no minutes") << u"7 AM"_s << std::optional<int>();
        // Hour 0 exists only in the 24-hour form. "0:10" is accepted as hour 0, while the same
        // hour with AM is refused.
        QTest::newRow("hour 0 with AM") << u"0:30 AM"_s << std::optional<int>();
        QTest::newRow("text after the marker") << u"7:30 PM!"_s << std::optional<int>();
        QTest::newRow("unknown marker") << u"7:30 XM"_s << std::optional<int>();
        // Digits of other scripts are not read as some other hour.
        QTest::newRow("Devanagari digits") << u"१०:३०"_s << std::optional<int>();
    }
    // Comparing the optionals themselves keeps midnight, a real hour 0, apart from a text that
    // gave no hour.
    void hourOfStartTime()
    {
        QFETCH(QString, text);
        QFETCH(std::optional<int>, hour);
        QCOMPARE(FilterController::getHoursFromTimeString(text), hour);
    }

    // The position in the list is the hour. Morning is 6 to 11, Afternoon 12 to 16, Evening 17 to
    // 20, and Night wraps around midnight as 21 to 23 and 0 to 5.
    void everyHourHasOneBand()
    {
        const QList<FilterController::Band> expected{
            FilterController::Band::Night,     FilterController::Band::Night,     FilterController::Band::Night,
            FilterController::Band::Night,     FilterController::Band::Night,     FilterController::Band::Night,
            FilterController::Band::Morning,   FilterController::Band::Morning,   FilterController::Band::Morning,
            FilterController::Band::Morning,   FilterController::Band::Morning,   FilterController::Band::Morning,
            FilterController::Band::Afternoon, FilterController::Band::Afternoon, FilterController::Band::Afternoon,
            FilterController::Band::Afternoon, FilterController::Band::Afternoon, FilterController::Band::Evening,
            FilterController::Band::Evening,   FilterController::Band::Evening,   FilterController::Band::Evening,
            FilterController::Band::Night,     FilterController::Band::Night,     FilterController::Band::Night};
        for (int hour = 0; hour < 24; ++hour)
            QCOMPARE(FilterController::bandOfHour(hour), expected.at(hour));
    }

    // The rows fix how selections combine: an empty list does not restrict, values within one list
    // are alternatives, and the three lists must all be met. A null QString in a trip column
    // stands for a trip without that value.
    void tripTest_data()
    {
        QTest::addColumn<QStringList>("busTypes");
        QTest::addColumn<QStringList>("companies");
        QTest::addColumn<QStringList>("times");
        QTest::addColumn<QString>("tripBusType");
        QTest::addColumn<QString>("tripCompany");
        QTest::addColumn<QString>("tripStart");
        QTest::addColumn<bool>("passes");

        const QStringList none;
        QTest::newRow("nothing selected") << none << none << none << u"Coaster"_s << u"Go"_s << u"9:00 AM"_s << true;
        QTest::newRow("nothing selected, no values") << none << none << none << QString() << QString() << QString()
                                                     << true;
        QTest::newRow("bus type matches") << QStringList{u"Coaster"_s} << none << none << u"Coaster"_s << u"Go"_s
                                          << u"9:00 AM"_s << true;
        QTest::newRow("bus type OR: second") << QStringList{u"Coaster"_s, u"Normal bus"_s} << none << none
                                             << u"Normal bus"_s << u"Go"_s << u"9:00 AM"_s << true;
        // Bus types match by exact text, so a difference in case alone is enough to reject the
        // trip.
        QTest::newRow("bus type other case") << QStringList{u"Mani bus"_s} << none << none << u"mani bus"_s
                                             << u"Go"_s << u"9:00 AM"_s << false;
        // The whole text is compared, so a selected "Mani bus" does not match a longer text that
        // begins with it.
        QTest::newRow("bus type with seats") << QStringList{u"Mani bus"_s} << none << none << u"Mani bus (33)"_s
                                             << u"Go"_s << u"9:00 AM"_s << false;
        QTest::newRow("no bus type") << QStringList{u"Coaster"_s} << none << none << QString() << u"Go"_s
                                     << u"9:00 AM"_s << false;
        QTest::newRow("company matches") << none << QStringList{u"Go"_s} << none << u"Coaster"_s << u"Go"_s
                                         << u"9:00 AM"_s << true;
        QTest::newRow("company other") << none << QStringList{u"Go"_s} << none << u"Coaster"_s << u"Blue"_s
                                       << u"9:00 AM"_s << false;
        QTest::newRow("type AND company: both") << QStringList{u"Coaster"_s} << QStringList{u"Go"_s} << none
                                                << u"Coaster"_s << u"Go"_s << u"9:00 AM"_s << true;
        QTest::newRow("type AND company: type only") << QStringList{u"Coaster"_s} << QStringList{u"Go"_s} << none
                                                     << u"Coaster"_s << u"Blue"_s << u"9:00 AM"_s << false;
        QTest::newRow("type AND company: company only") << QStringList{u"Coaster"_s} << QStringList{u"Go"_s} << none
                                                        << u"Normal bus"_s << u"Go"_s << u"9:00 AM"_s << false;
        QTest::newRow("morning band") << none << none << QStringList{u"Morning"_s} << u"Coaster"_s << u"Go"_s
                                      << u"6:00 AM"_s << true;
        // One minute before the edge: the hour is 5, which belongs to Night, so the Morning
        // selection rejects the trip.
        QTest::newRow("morning band, 5:59 AM") << none << none << QStringList{u"Morning"_s} << u"Coaster"_s
                                               << u"Go"_s << u"5:59 AM"_s << false;
        QTest::newRow("evening band, 24-hour") << none << none << QStringList{u"Evening"_s} << u"Coaster"_s
                                               << u"Go"_s << u"18:45"_s << true;
        // Night must not act as a catch-all. A trip with no start time has no hour, hence no band,
        // and fails once a time is selected.
        QTest::newRow("night band, no start time") << none << none << QStringList{u"Night"_s} << u"Coaster"_s
                                                   << u"Go"_s << QString() << false;
        QTest::newRow("night band, unreadable time") << none << none << QStringList{u"Night"_s} << u"Coaster"_s
                                                     << u"Go"_s << u"soon"_s << false;
        // 2:00 PM is hour 14, in the Afternoon band. The selection order differs from the label
        // order, which must not matter.
        QTest::newRow("two bands") << none << none << QStringList{u"Night"_s, u"Afternoon"_s} << u"Coaster"_s
                                   << u"Go"_s << u"2:00 PM"_s << true;
        QTest::newRow("every band") << none << none << labels << u"Coaster"_s << u"Go"_s << u"11:59 PM"_s << true;
        // A label outside the given list stands for no band, yet the selection is still not empty,
        // so it restricts and the trip fails.
        QTest::newRow("unknown band label") << none << none << QStringList{u"Dawn"_s} << u"Coaster"_s << u"Go"_s
                                            << u"6:00 AM"_s << false;
        QTest::newRow("all three") << QStringList{u"Coaster"_s} << QStringList{u"Go"_s}
                                   << QStringList{u"Afternoon"_s} << u"Coaster"_s << u"Go"_s << u"12:00 PM"_s << true;
    }
    void tripTest()
    {
        QFETCH(QStringList, busTypes);
        QFETCH(QStringList, companies);
        QFETCH(QStringList, times);
        QFETCH(QString, tripBusType);
        QFETCH(QString, tripCompany);
        QFETCH(QString, tripStart);
        QFETCH(bool, passes);
        // These byte arrays own the UTF-8 text that the pointers passed to trip() refer to, so
        // they must stay alive through that call.
        const QByteArray type = tripBusType.toUtf8(), company = tripCompany.toUtf8(), start = tripStart.toUtf8();
        // isNull() is used and not isEmpty(), so an empty but non-null text would still be written
        // to the JSON.
        const auto record = trip(tripBusType.isNull() ? nullptr : type.constData(),
                                 tripCompany.isNull() ? nullptr : company.constData(),
                                 tripStart.isNull() ? nullptr : start.constData());
        // The three selection lists have the same type and are told apart by position alone.
        // Swapping two of them would still compile.
        QCOMPARE(FilterController::passes(record, {busTypes, companies, times}, labels), passes);
    }

    // The band chips carry the service's texts where it has them; a choice
    // made under one text matches by that text.
    void bandLabelsFollowTheTexts()
    {
        ServiceTestEnvironment env;
        QCOMPARE(FilterController::timeBandLabels(), labels);
        // Only the morning text is supplied here, and the check that follows looks at the first
        // label, which is the morning one.
        CtmStrings::setLanguageObject(LanguageModel::fromJson({{"key_morning", "صباحاً"}}));
        QCOMPARE(FilterController::timeBandLabels().first(), u"صباحاً"_s);
        auto filter = registeredFilter();
        filter->toggleTime(u"صباحاً"_s);
        QVERIFY(filter->passes(trip("Coaster", "Go", "7:00 AM")));
        // Clears the Arabic choice, so the last check depends on the English label alone.
        filter->resetFilters();
        // "Morning" is no longer a current label, so it selects no band, and a 7:00 AM trip fails
        // although hour 7 lies in the morning band.
        filter->toggleTime(u"Morning"_s);
        QVERIFY(!filter->passes(trip("Coaster", "Go", "7:00 AM")));
    }

    // Toggling adds a value that is absent and removes one that is present. Coaster is toggled
    // twice here, which leaves just "Normal bus".
    void togglesAndReset()
    {
        ServiceTestEnvironment env;
        auto filter = registeredFilter();
        QSignalSpy changed(filter.get(), &FilterController::selectionChanged);
        filter->toggleBusType(u"Coaster"_s);
        filter->toggleBusType(u"Normal bus"_s);
        filter->toggleBusType(u"Coaster"_s);
        QCOMPARE(filter->selectedBusTypes(), QStringList{u"Normal bus"_s});
        filter->toggleCompanyName(u"Go"_s);
        filter->toggleTime(u"Night"_s);
        // Three bus type toggles, one company and one time make five signals. The toggle that
        // removes Coaster counts like the others.
        QCOMPARE(changed.count(), 5);
        QVERIFY(filter->hasSelection());

        // The names arrive asynchronously. Waiting for a non-empty list gives the comparison after
        // the reset something real to compare.
        QTRY_VERIFY(!filter->companyNames().isEmpty());
        const QStringList companies = filter->companyNames();
        filter->resetFilters();
        QVERIFY(!filter->hasSelection());
        QVERIFY(filter->selectedBusTypes().isEmpty() && filter->selectedCompanies().isEmpty()
                && filter->selectedTimes().isEmpty());
        // A reset clears what was chosen, not what is on offer, so the loaded companies remain.
        QCOMPARE(filter->companyNames(), companies);
    }

    // The list is compared in order and letter by letter. Spelling matters beyond display, because
    // a trip's bus type has to equal the selected text exactly.
    void busTypesAsOffered()
    {
        QCOMPARE(FilterController::busTypes(),
                 (QStringList{u"Hiace new design"_s, u"Hiace old design"_s, u"Coaster"_s, u"Double decker bus"_s,
                              u"Mani bus"_s, u"Normal bus"_s}));
    }

    // Registering the controller fetches the company names once.
    void companiesFromTheService()
    {
        ServiceTestEnvironment env;
        auto filter = registeredFilter();
        QSignalSpy handled(filter.get(), &FilterController::companiesHandled);
        // wait() runs the event loop for up to ten seconds and returns true when the signal
        // arrives. A signal emitted before the spy existed would not be seen.
        QVERIFY(handled.wait(10000));
        QCOMPARE(handled.first().first().toBool(), true);
        QVERIFY(filter->companyNames().contains(u"Nile Express"_s));
        QCOMPARE(env.service().requestsTo(u"company"_s, u"GET"_s).size(), 1);
        QVERIFY(MessageHost::instance().snackBarHistory().isEmpty());
    }

    // Each row scripts one reply and states the resulting names and snack bar message. The message
    // "*" means that some text must be shown without fixing its wording.
    void companyReplies_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("snackMessage"); // empty: no snack bar
        QTest::addColumn<QStringList>("names");
        // Of the three entries, the first has a text name, the second a number that is read as
        // "7", and the third no name, so it is skipped. Two names result.
        const Json two = {{"status", "success"},
                          {"companyList", Json::array({{{"name", "Go"}}, {{"name", 7}}, {{"id", "9"}}})}};
        QTest::newRow("names in reply order") << u"en"_s << 200 << QByteArray::fromStdString(two.dump()) << QString()
                                              << QStringList{u"Go"_s, u"7"_s};
        // The body is the same valid one as in the row above, so the status alone makes this a
        // failure: 201 is not accepted in place of 200.
        QTest::newRow("status 201") << u"en"_s << 201 << QByteArray::fromStdString(two.dump())
                                    << u"Exception: Failed to load companies"_s << QStringList{};
        // A well-formed reply that does not report success leaves the list empty and shows no
        // snack bar, unlike a wrong HTTP status.
        QTest::newRow("not a success") << u"en"_s << 200 << QByteArray(R"({"status":"failed","message":"no"})") << QString()
                                       << QStringList{};
        QTest::newRow("no list") << u"en"_s << 200 << QByteArray(R"({"status":"success"})") << QString() << QStringList{};
        // Entries must be objects with a name. A plain text in the list yields no company and
        // raises no message.
        QTest::newRow("list of texts") << u"en"_s << 200 << QByteArray(R"({"status":"success","companyList":["Go"]})")
                                       << QString() << QStringList{};
        QTest::newRow("HTML page") << u"en"_s << 200 << QByteArray("<html><body>Bad gateway</body></html>") << u"*"_s
                                   << QStringList{};
        QTest::newRow("status 201, in Arabic") << u"ar"_s << 201 << QByteArray::fromStdString(two.dump())
                                               << u"تعذر تحميل الشركات"_s << QStringList{};
        QTest::newRow("HTML page, in Arabic") << u"ar"_s << 200 << QByteArray("<html><body>Bad gateway</body></html>")
                                              << u"أعاد الخادم صفحة غير متوقعة (HTTP 200). يرجى التحقق من اتصالك والمحاولة مرة أخرى."_s
                                              << QStringList{};
    }
    void companyReplies()
    {
        QFETCH(QString, language);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, snackMessage);
        QFETCH(QStringList, names);
        ServiceTestEnvironment env;
        AppGlobals::setCurrentLanguageCode(language);
        // The guard puts English back on every way out, including the early return and a failed
        // QCOMPARE, which also returns. It needs a name, as an unnamed guard would run at once.
        const auto english = qScopeGuard([] { AppGlobals::setCurrentLanguageCode(u"en"_s); });
        const QByteArray type = body.startsWith('<') ? "text/html" : "application/json";
        // Scripted before the controller is registered, because registration sends the request
        // this reply is meant for.
        env.service().script(u"GET"_s, u"company"_s, ScriptedReply::raw(status, body, type));
        auto filter = registeredFilter();
        QSignalSpy handled(filter.get(), &FilterController::companiesHandled);
        // The signal is expected for failed replies too, so every row waits on it before looking
        // at the names or the snack bars.
        QVERIFY(handled.wait(10000));
        QCOMPARE(filter->companyNames(), names);
        const auto &snacks = MessageHost::instance().snackBarHistory();
        if (snackMessage.isEmpty()) {
            QVERIFY(snacks.isEmpty());
            return;
        }
        QCOMPARE(snacks.size(), 1);
        QCOMPARE(snacks.first().title, language == u"ar" ? u"خطأ"_s : u"Error"_s);
        if (snackMessage != u"*"_s)
            QCOMPARE(snacks.first().message, snackMessage);
        else
            QVERIFY(!snacks.first().message.isEmpty());
    }

    // A failed fetch keeps the names of an earlier one.
    void failureKeepsTheNames()
    {
        // The first fetch gets the environment's ordinary reply and fills the list. The second is
        // dropped, so any names left afterwards come from the first.
        ServiceTestEnvironment env;
        auto filter = registeredFilter();
        QSignalSpy handled(filter.get(), &FilterController::companiesHandled);
        QVERIFY(handled.wait(10000));
        const QStringList before = filter->companyNames();
        QVERIFY(!before.isEmpty());
        // Set only after the first fetch has been handled, so the dropped connection hits the
        // explicit fetch below.
        env.service().script(u"GET"_s, u"company"_s, ScriptedReply::dropped());
        filter->fetchCompanies();
        QVERIFY(handled.wait(10000));
        // The spy has recorded both fetches by now, so last() picks the result of the second one.
        QCOMPARE(handled.last().first().toBool(), false);
        QCOMPARE(filter->companyNames(), before);
        QCOMPARE(MessageHost::instance().snackBarHistory().last().title, u"Error"_s);
    }
};

// Runs the tests under a QCoreApplication, which supplies the event loop that the waits need
// without requiring a display.
QTEST_GUILESS_MAIN(TestTripFilters)
#include "tst_trip_filters.moc"
