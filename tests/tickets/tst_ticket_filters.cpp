// When a ticket travels, which history tab holds it, its buttons, and the
// tabs' order: rules on records alone, against a fixed "today".

#include "services/PassengerTicketFilters.h"
#include "services/PassengerTicketsApi.h"

#include <QtTest>

using namespace Qt::StringLiterals;
using Json = nlohmann::ordered_json;

namespace {

// Handed to the rules as an argument instead of being read from the clock, so the dated rows below
// hold on whatever day the tests run.
const QDate today(2025, 3, 10);

// Records go through the model's own JSON reader, so a field left out of a row is absent just as
// it would be in an answer from the service.
BookingHistoryModel ticket(Json fields)
{
    return BookingHistoryModel::fromJson(fields);
}

// A record without an id is listed as "-", so it shows up in a comparison instead of silently
// shortening the list.
QStringList ids(const std::vector<BookingHistoryModel> &tickets)
{
    QStringList list;
    for (const auto &t : tickets)
        list << t.bookingId.value_or(u"-"_s);
    return list;
}

} // namespace

class TestTicketFilters : public QObject
{
    Q_OBJECT

private slots:
    // The rows run from the strongest source to the weakest: a time inside journeydata, then a
    // separate departure or boarding time joined to its date, then the booking's own dates when
    // journeydata is no date.
    void journeyMoment_data()
    {
        QTest::addColumn<Json>("fields");
        QTest::addColumn<QDateTime>("expected"); // invalid for none
        const QDate day(2025, 3, 12);
        QTest::newRow("date and time") << Json{{"journeydata", "2025-03-12 08:30:00"}} << QDateTime(day, QTime(8, 30));
        QTest::newRow("iso T") << Json{{"journeydata", "2025-03-12T08:30:00"}} << QDateTime(day, QTime(8, 30));
        QTest::newRow("date and HH:mm") << Json{{"journeydata", "2025-03-12 08:30"}} << QDateTime(day, QTime(8, 30));
        // Slashed and dashed dates are read day first: 12/03/2025 is 12 March, not 3 December.
        QTest::newRow("slashes with time") << Json{{"journeydata", "12/03/2025 21:05"}} << QDateTime(day, QTime(21, 5));
        QTest::newRow("dashes day first") << Json{{"journeydata", "12-03-2025 07:00:10"}}
                                          << QDateTime(day, QTime(7, 0, 10));
        // The date has no time of its own, so the departure supplies it: 8:30 PM becomes 20:30.
        QTest::newRow("date, departure 8:30 PM") << Json{{"journeydata", "12/03/2025"}, {"startime", "8:30 PM"}}
                                                 << QDateTime(day, QTime(20, 30));
        QTest::newRow("date, departure 08:30 am") << Json{{"journeydata", "2025-03-12"}, {"startime", "08:30 am"}}
                                                  << QDateTime(day, QTime(8, 30));
        QTest::newRow("date, departure 14:45:30") << Json{{"journeydata", "2025-03-12"}, {"startime", "14:45:30"}}
                                                  << QDateTime(day, QTime(14, 45, 30));
        // A time that cannot be read does not spoil the date: the moment falls back to the start
        // of that day.
        QTest::newRow("unreadable departure: midnight") << Json{{"journeydata", "12/03/2025"}, {"startime", "soon"}}
                                                        << QDateTime(day, QTime(0, 0));
        QTest::newRow("boarding time when no departure")
            << Json{{"journeydata", "2025-03-12"}, {"pick_stand_time", "9:15 AM"}} << QDateTime(day, QTime(9, 15));
        // The blank departure is still present, so it is picked over the boarding time and then
        // reads as no time. The result is midnight, not 9:15.
        QTest::newRow("blank departure hides the boarding time")
            << Json{{"journeydata", "2025-03-12"}, {"startime", " "}, {"pick_stand_time", "9:15 AM"}}
            << QDateTime(day, QTime(0, 0));
        // The booking's date replaces the journey date as a whole, with its own 10:00.
        QTest::newRow("no journey date: booking moment")
            << Json{{"journeydata", ""}, {"booking_date", "2025-03-01 10:00:00"}}
            << QDateTime(QDate(2025, 3, 1), QTime(10, 0));
        QTest::newRow("unreadable journey date: created_at")
            << Json{{"journeydata", "next week"}, {"created_at", "01/03/2025"}} << QDateTime(QDate(2025, 3, 1), QTime(0, 0));
        QTest::newRow("nothing readable") << Json{{"journeydata", "soon"}, {"booking_date", "later"}} << QDateTime();
        QTest::newRow("nothing at all") << Json::object() << QDateTime();
        // An impossible date is refused, not carried over into March.
        QTest::newRow("31 February is no date") << Json{{"journeydata", "2025-02-31"}} << QDateTime();
    }
    void journeyMoment()
    {
        QFETCH(Json, fields);
        QFETCH(QDateTime, expected);
        const auto moment = PassengerTicketFilters::journeyDateTime(ticket(fields));
        // An invalid expected value stands for no moment at all. Presence is compared first, so
        // the optional is dereferenced only when it holds something.
        QCOMPARE(moment.has_value(), expected.isValid());
        if (moment)
            QCOMPARE(*moment, expected);
    }

    // The columns are independent answers, not a choice of one: a cancelled ticket with a future
    // date is upcoming and cancelled at once. forTab() is what keeps it out of the upcoming list.
    void tabsAndButtons_data()
    {
        QTest::addColumn<Json>("fields");
        QTest::addColumn<bool>("upcoming");
        QTest::addColumn<bool>("past");
        QTest::addColumn<bool>("cancelledTab");
        QTest::addColumn<bool>("cancelButton");
        QTest::addColumn<bool>("badge");
        const Json canCancel = {{"can_cancel", true}};
        // No cancellation preview is needed for the cancel button, but the badge stays off without
        // one.
        QTest::newRow("today, active") << Json{{"journeydata", "2025-03-10 23:00"}} << true << false << false << true
                                       << false;
        // Without a time this ticket's moment is midnight today, yet it counts as upcoming: days
        // are compared, not hours.
        QTest::newRow("today, preview yes")
            << Json{{"journeydata", "2025-03-10"}, {"cancellation_preview", canCancel}} << true << false << false << true
            << true;
        // The badge needs a JSON true; the text "true" does not light it, and it does not take the
        // button away either.
        QTest::newRow("preview says a text true")
            << Json{{"journeydata", "2025-03-11"}, {"cancellation_preview", {{"can_cancel", "true"}}}} << true << false
            << false << true << false;
        // One minute before today begins is already past, and the cancel button goes with it.
        QTest::newRow("yesterday") << Json{{"journeydata", "2025-03-09 23:59"}} << false << true << false << false
                                   << false;
        // Being cancelled overrides the preview: neither the button nor the badge appears,
        // although can_cancel is true.
        QTest::newRow("cancelled, future")
            << Json{{"journeydata", "2025-04-01"}, {"cancel_status", 1}, {"cancellation_preview", canCancel}} << true
            << false << true << false << false;
        // The state may be text as well as a number, and "0" means not cancelled in either form.
        QTest::newRow("cancel status text 0") << Json{{"journeydata", "2025-04-01"}, {"cancel_status", "0"}} << true
                                              << false << false << true << false;
        QTest::newRow("cancel status 2 counts as cancelled")
            << Json{{"journeydata", "2025-04-01"}, {"cancel_status", "2"}} << true << false << true << false << false;
        // A ticket with no readable date is neither upcoming nor past, and it offers no cancel
        // button.
        QTest::newRow("undated, active") << Json{{"journeydata", "soon"}} << false << false << false << false << false;
    }
    void tabsAndButtons()
    {
        QFETCH(Json, fields);
        QFETCH(bool, upcoming);
        QFETCH(bool, past);
        QFETCH(bool, cancelledTab);
        QFETCH(bool, cancelButton);
        QFETCH(bool, badge);
        const auto t = ticket(fields);
        QCOMPARE(PassengerTicketFilters::isUpcoming(t, today), upcoming);
        QCOMPARE(PassengerTicketFilters::isPast(t, today), past);
        QCOMPARE(PassengerTicketFilters::isCancelledTab(t), cancelledTab);
        QCOMPARE(PassengerTicketFilters::showCancelButton(t, today), cancelButton);
        QCOMPARE(PassengerTicketFilters::showCancellableBadge(t, today), badge);
    }

    void sorting_data()
    {
        QTest::addColumn<bool>("ascending");
        QTest::addColumn<QStringList>("expected");
        // Ids that break a tie are compared as text, so B10 comes before B2. The undated U1 and U2
        // stay last in id order in both directions; turning the ascending list round would put
        // them first.
        QTest::newRow("ascending") << true << QStringList{u"B10"_s, u"B2"_s, u"M10"_s, u"M12"_s, u"U1"_s, u"U2"_s};
        QTest::newRow("descending") << false << QStringList{u"M12"_s, u"M10"_s, u"B10"_s, u"B2"_s, u"U1"_s, u"U2"_s};
    }
    void sorting()
    {
        QFETCH(bool, ascending);
        QFETCH(QStringList, expected);
        // The input has U2 before U1 and B2 before B10, so a sort that merely kept ties in input
        // order would fail. B10's date and 9:00 AM departure make the same moment as B2's 09:00.
        std::vector<BookingHistoryModel> tickets = {
            ticket({{"booking_id", "U2"}}),
            ticket({{"booking_id", "M12"}, {"journeydata", "2025-03-12"}}),
            ticket({{"booking_id", "B2"}, {"journeydata", "2025-03-11 09:00"}}),
            ticket({{"booking_id", "U1"}, {"journeydata", "later"}}),
            ticket({{"booking_id", "M10"}, {"journeydata", "2025-03-11 10:00"}}),
            ticket({{"booking_id", "B10"}, {"journeydata", "2025-03-11"}, {"startime", "9:00 AM"}}),
        };
        // B10 and B2 share a moment, so they keep id order either way.
        PassengerTicketFilters::sortByJourneyDateTime(tickets, ascending);
        QCOMPARE(ids(tickets), expected);
    }

    void historyTabs_data()
    {
        QTest::addColumn<int>("tab");
        QTest::addColumn<QStringList>("expected");
        // T left at 06:00 today and is still listed, as the day decides. CF travels later than F2
        // but is cancelled, so it appears under tab 2 alone.
        QTest::newRow("upcoming, earliest first") << 0 << QStringList{u"T"_s, u"F1"_s, u"F2"_s};
        QTest::newRow("past, latest first") << 1 << QStringList{u"P1"_s, u"P2"_s};
        // CU has no date at all and still belongs here, since this tab asks about cancellation
        // alone; it sorts behind the dated ones.
        QTest::newRow("cancelled, latest first, undated last") << 2 << QStringList{u"CF"_s, u"CP"_s, u"CU"_s};
        // An index outside 0 to 2 gives an empty list, not a default tab.
        QTest::newRow("unknown tab") << 3 << QStringList();
        QTest::newRow("negative tab") << -1 << QStringList();
    }
    void historyTabs()
    {
        QFETCH(int, tab);
        QFETCH(QStringList, expected);
        // NODATE is in none of the expected lists: it is not cancelled, and without a date it is
        // neither upcoming nor past.
        const std::vector<BookingHistoryModel> all = {
            ticket({{"booking_id", "F2"}, {"journeydata", "2025-03-20"}}),
            ticket({{"booking_id", "P2"}, {"journeydata", "2025-01-05"}}),
            ticket({{"booking_id", "CU"}, {"cancel_status", "1"}}),
            ticket({{"booking_id", "T"}, {"journeydata", "2025-03-10 06:00"}}),
            ticket({{"booking_id", "CP"}, {"journeydata", "2025-02-01"}, {"cancel_status", "1"}}),
            ticket({{"booking_id", "F1"}, {"journeydata", "2025-03-15"}}),
            ticket({{"booking_id", "P1"}, {"journeydata", "2025-03-09"}}),
            ticket({{"booking_id", "CF"}, {"journeydata", "2025-05-01"}, {"cancel_status", 1}}),
            ticket({{"booking_id", "NODATE"}, {"journeydata", "sometime"}}),
        };
        QCOMPARE(ids(PassengerTicketFilters::forTab(all, tab, today)), expected);
    }

    void cancelIds_data()
    {
        QTest::addColumn<Json>("map");
        QTest::addColumn<QString>("bookingId");
        QTest::addColumn<QString>("ticketId");
        // With ticket_id present, the plain id of 9 is passed over.
        QTest::newRow("snake case") << Json{{"booking_id", "B1"}, {"ticket_id", "T1"}, {"id", "9"}} << u"B1"_s << u"T1"_s;
        // Numbers are turned into text: 7 gives "7".
        QTest::newRow("camel case") << Json{{"bookingId", "B2"}, {"ticketId", 7}} << u"B2"_s << u"7"_s;
        // Without any ticket id key, the plain id serves as the ticket id.
        QTest::newRow("lower case, id") << Json{{"bookingid", 12}, {"id", "4"}} << u"12"_s << u"4"_s;
        // A null counts as absent, so the search goes on to the next spelling; for the ticket id
        // nothing is left and the result is empty.
        QTest::newRow("nulls fall through") << Json{{"booking_id", nullptr}, {"bookingId", "B3"}, {"ticket_id", nullptr}}
                                            << u"B3"_s << u""_s;
        QTest::newRow("none") << Json::object() << u""_s << u""_s;
    }
    void cancelIds()
    {
        QFETCH(Json, map);
        QFETCH(QString, bookingId);
        QFETCH(QString, ticketId);
        const auto [b, t] = PassengerTicketsApi::resolveTicketCancelIds(map);
        QCOMPARE(b, bookingId);
        QCOMPARE(t, ticketId);
    }

    // Unlike the map version above, where ticket_id wins over id, a record gives its own id, 77,
    // and its ticket_id plays no part.
    void idsOfARecordAreItsBookingIdAndOwnId()
    {
        const auto t = ticket({{"id", "77"}, {"booking_id", "BK-1"}, {"ticket_id", "ignored"}});
        const auto [b, id] = PassengerTicketsApi::resolveIdsFromModel(t);
        QCOMPARE(b, u"BK-1"_s);
        QCOMPARE(id, u"77"_s);
    }
};

QTEST_GUILESS_MAIN(TestTicketFilters)
#include "tst_ticket_filters.moc"
