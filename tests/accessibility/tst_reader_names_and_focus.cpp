#include "AccessibilityWalk.h"
#include "AppScreenHarness.h"
#include "QuickItems.h"
#include "ServiceTestEnvironment.h"

#include "common/CtmStrings.h"
#include "controllers/tickets/TicketInvoiceState.h"
#include "models/BookingHistoryModel.h"
#include "local_store/DBHelper.h"
#include "platform/ControllerRegistry.h"
#include "platform/MessageHost.h"
#include "platform/Navigator.h"

#include <QAccessible>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>

using namespace Qt::StringLiterals;
using Json = nlohmann::ordered_json;

namespace {
// A paid booking as the service lists it, with two seats of a class.
BookingHistoryModel paidBooking()
{
    return BookingHistoryModel::fromJson({{"id", "1001"},
                                          {"booking_id", "BK-1001"},
                                          {"pick_location_name", "Cairo"},
                                          {"drop_location_name", "Alexandria"},
                                          {"pick_stand_name", "Ramses"},
                                          {"pick_stand_time", "8:30 AM"},
                                          {"drop_stand_name", "Sidi Gaber"},
                                          {"drop_stand_time", "11:30 AM"},
                                          {"price", "250.00"},
                                          {"discount", "10"},
                                          {"paidamount", "240.00"},
                                          {"seatnumber", "A1, A2"},
                                          {"totalseat", "2"},
                                          {"journeydata", "2025-03-10"},
                                          {"payment_status", "paid"},
                                          {"booking_date", "2025-03-09 14:05:00"},
                                          {"company_name", "Nile Express"},
                                          {"fullName", "Mona Adel"},
                                          {"mobile", "01001234567"},
                                          {"seatwithClass", Json::array({{{"seatnumber", "A1"}, {"seatclass", "VIP"}},
                                                                         {{"seatnumber", "A2"}, {"seatclass", "VIP"}}})}});
}
} // namespace

// What a screen reader and a keyboard user meet that Qt Quick does not give
// by itself, in English and Arabic: FAQ headings that say whether they are
// open, and the ticket viewer's words beside its picture.
class TestReaderNamesAndFocus : public QObject
{
    Q_OBJECT

    AppScreenHarness app;

    QQuickItem *item(const QString &name) const { return app.item(name); }
    QString focused() const
    {
        QQuickItem *focus = app.window->activeFocusItem();
        return focus ? focus->objectName() : QString();
    }

    static QAccessibleInterface *reader(QQuickItem *target)
    {
        AccessibilityWalk::activate();
        return target ? QAccessible::queryAccessibleInterface(target) : nullptr;
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(app.start(), "needs a display: run the tests under xvfb-run (see the README)");
    }

    void cleanup()
    {
        MessageHost::instance().hideLoading();
        MessageHost::instance().closeSnackBar();
        while (Navigator::instance().top() && Navigator::instance().top()->kind != Navigator::Kind::Page)
            Navigator::instance().close(Navigator::instance().topEntryId());
        QTRY_VERIFY(popupsStill(app.window));
        Navigator::instance().clear();
        ControllerRegistry::instance().clear();
        DBHelper::object.logout();
    }

    void cleanupTestCase() { app.stop(); }

    // An FAQ question's heading is expandable and says collapsed, then
    // expanded once Enter opens it, and collapsed again after Space; opening
    // another from the reader closes the first. The keyboard stays on the
    // heading it pressed (the cards are not rebuilt).
    void faqHeadingsSayWhetherTheyAreOpen_data() { AppScreenHarness::languageRows(); }
    void faqHeadingsSayWhetherTheyAreOpen()
    {
        QFETCH(QString, language);
        ServiceTestEnvironment env;
        QVERIFY(app.useLanguage(language));
        QVERIFY(app.openHome());
        Navigator::instance().pushNamed(u"/company_question"_s);
        QTRY_VERIFY_WITH_TIMEOUT(item(u"questionHeading1"_s), 15000);
        QVERIFY(app.settled());
        const auto open = [this](int index) {
            QAccessibleInterface *face = reader(item(u"questionHeading%1"_s.arg(index)));
            if (!face || !face->state().expandable)
                return -1;
            const QAccessible::State state = face->state();
            if (state.expanded == state.collapsed)
                return -2;
            return state.expanded ? 1 : 0;
        };
        QAccessibleInterface *first = reader(item(u"questionHeading0"_s));
        QVERIFY(first);
        QVERIFY(!first->text(QAccessible::Name).isEmpty());
        QCOMPARE(open(0), 0);
        QCOMPARE(open(1), 0);

        QVERIFY(app.focus(u"questionHeading0"_s));
        QTest::keyClick(app.window, Qt::Key_Return);
        QTRY_VERIFY(item(u"questionAnswer0"_s));
        QCOMPARE(open(0), 1);
        QCOMPARE(open(1), 0);
        QCOMPARE(focused(), u"questionHeading0"_s);

        // Another opened from the reader closes the first.
        QAccessibleInterface *second = reader(item(u"questionHeading1"_s));
        QVERIFY(second && second->actionInterface());
        second->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QTRY_COMPARE(open(1), 1);
        QCOMPARE(open(0), 0);

        QVERIFY(app.focus(u"questionHeading1"_s));
        QTest::keyClick(app.window, Qt::Key_Space);
        QTRY_COMPARE(open(1), 0);
        QVERIFY(!item(u"questionAnswer1"_s));
        QCOMPARE(focused(), u"questionHeading1"_s);

        const QStringList problems = AccessibilityWalk::check(app.window);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u"\n  "_s)));
    }

    // The ticket viewer's picture has its words beside it: the element over
    // the pages is the next Tab stop after the bar, and reads the booking's
    // id, route, stands and times, date, seats, passenger and amount paid in
    // the language shown; the picture itself is not read.
    void ticketViewerReadsTheTicket_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("English") << u"en"_s
                                 << QStringList{u"e-TICKET BK-1001"_s,
                                                u"TICKET ID: BK-1001"_s,
                                                u"Boarding Details: Cairo, Stand: Ramses, Time: 8:30 AM"_s,
                                                u"Dropping Details: Alexandria, Stand: Sidi Gaber, Time: 11:30 AM"_s,
                                                u"DEPARTURE DATE: 10-03-2025"_s,
                                                u"COMPANY: Nile Express"_s,
                                                u"SEATS: 2"_s,
                                                u"SEAT NUMBERS: A1 (VIP), A2 (VIP)"_s,
                                                u"Passenger Details: Name: Mona Adel, Mobile: 01001234567"_s,
                                                u"Paid Amount: EGP 240.00"_s,
                                                u"Status: PAID"_s};
        QTest::newRow("Arabic") << u"ar"_s
                                << QStringList{u"تذكرة إلكترونية BK-1001"_s,
                                               u"رقم التذكرة: BK-1001"_s,
                                               u"تفاصيل الركوب: Cairo، المحطة: Ramses، الوقت: ٨:٣٠ ص"_s,
                                               u"تفاصيل النزول: Alexandria، المحطة: Sidi Gaber، الوقت: ١١:٣٠ ص"_s,
                                               u"تاريخ المغادرة: ١٠-٠٣-٢٠٢٥"_s,
                                               u"الشركة: Nile Express"_s,
                                               u"المقاعد: ٢"_s,
                                               u"أرقام المقاعد: A1 (VIP), A2 (VIP)"_s,
                                               u"بيانات الراكب: الاسم: Mona Adel، الجوال: 01001234567"_s,
                                               u"المبلغ المدفوع: ٢٤٠٫٠٠ ج.م"_s,
                                               u"الحالة: مدفوع"_s};
    }
    void ticketViewerReadsTheTicket()
    {
        QFETCH(QString, language);
        QFETCH(QStringList, lines);
        ServiceTestEnvironment env;
        QVERIFY(app.useLanguage(language));
        QVERIFY(app.openHome());
        TicketInvoiceState::open(paidBooking());
        QTRY_VERIFY_WITH_TIMEOUT(item(u"ticketReaderText"_s), 15000);
        QVERIFY(app.settled());
        QAccessibleInterface *words = reader(item(u"ticketReaderText"_s));
        QVERIFY(words);
        QCOMPARE(words->role(), QAccessible::StaticText);
        const QStringList read = words->text(QAccessible::Name).split(u'\n');
        QCOMPARE(read, lines);
        QVERIFY(!words->state().invisible);
        QVERIFY(words->state().focusable);
        QAccessibleInterface *picture = reader(item(u"ticketPagesView"_s));
        QVERIFY(!picture || picture->role() != QAccessible::Graphic);

        QVERIFY(app.focus(u"shareTicketPdfButton"_s));
        QTest::keyClick(app.window, Qt::Key_Tab);
        QTRY_COMPARE(focused(), u"ticketReaderText"_s);
    }
};

QTEST_MAIN(TestReaderNamesAndFocus)
#include "tst_reader_names_and_focus.moc"
