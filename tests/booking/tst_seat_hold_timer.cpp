/*
 * Checks the ten-minute countdown that SeatHoldTimer keeps for a seat selection. A typical test
 * builds a timer, starts it with a key naming the seats, moves the manual clock and compares the
 * seconds left. A new reading can come from a tick, from a direct call to updateTimerSeconds or
 * from the app's return to the foreground, and the tests choose between these to show which one
 * did the work. The clock and the foreground state are shared by the whole process, so init sets
 * both before each test.
 */
#include "controllers/booking/SeatHoldTimer.h"
#include "platform/AppLifecycle.h"
#include "platform/Clock.h"
#include "platform/Platform.h"

#include <QSignalSpy>
#include <QtTest>

using namespace Qt::StringLiterals;

// The hold is counted on a ManualClock: time moves only when a test says so,
// and the ticks run fast, so no test waits for real seconds.
class TestSeatHoldTimer : public QObject
{
    Q_OBJECT

    ManualClock *clock = nullptr;

    std::unique_ptr<SeatHoldTimer> makeTimer()
    {
        auto timer = std::make_unique<SeatHoldTimer>();
        // Five milliseconds between ticks lets the QTRY checks see a moved clock almost at once.
        timer->setTickIntervalMs(5);
        return timer;
    }

private slots:
    void init()
    {
        auto manual = std::make_unique<ManualClock>();
        // The plain pointer is taken before the move, since `manual` is null afterwards. Platform
        // owns the clock from then on; this pointer is for moving the time and is replaced at the
        // next init.
        clock = manual.get();
        Platform::setClock(std::move(manual));
        // A test that fails while the app is in the background returns early and leaves it there;
        // this brings it back for the next one.
        AppLifecycle::instance().setForeground(true);
    }

    void notStartedReadsTenMinutes()
    {
        const auto timer = makeTimer();
        QCOMPARE(timer->remainingSeconds(), 600);
        QCOMPARE(timer->formattedTime(), u"10:00"_s);
        QVERIFY(!timer->isRunning());
        QVERIFY(!timer->endsAt());
        // Without a start there is no end to count towards, so an update must leave the full
        // length standing.
        timer->updateTimerSeconds();
        QCOMPARE(timer->remainingSeconds(), 600);
    }

    // With no time passed the first reading is the full 600; a millisecond
    // later the fraction is dropped and it reads 599.
    void startReadsWholeSecondsLeft()
    {
        const auto timer = makeTimer();
        QSignalSpy running(timer.get(), &SeatHoldTimer::runningChanged);
        timer->start(u"3"_s);
        QCOMPARE(timer->remainingSeconds(), 600);
        QVERIFY(timer->isRunning());
        QCOMPARE(running.count(), 1);
        QCOMPARE(*timer->endsAt(), clock->now().addSecs(600));
        QCOMPARE(timer->seatsKey(), u"3"_s);

        clock->advanceMSecs(1);
        QTRY_COMPARE(timer->remainingSeconds(), 599);
        // Now 999 ms have passed and 599.001 seconds are left, which still reads 599.
        clock->advanceMSecs(998);
        timer->updateTimerSeconds();
        QCOMPARE(timer->remainingSeconds(), 599);
    }

    void ticksFollowTheClock()
    {
        const auto timer = makeTimer();
        QSignalSpy changes(timer.get(), &SeatHoldTimer::remainingSecondsChanged);
        timer->start(u"3,4"_s);
        clock->advanceSecs(65);
        // 600 - 65 = 535 seconds, which is 8 minutes and 55 seconds.
        QTRY_COMPARE(timer->remainingSeconds(), 535);
        QCOMPARE(timer->formattedTime(), u"08:55"_s);
        // The signal carries the new value. Its last emission is compared and not the number of
        // emissions, because the clock jumps 65 seconds in one move.
        QCOMPARE(changes.last().at(0).toInt(), 535);
    }

    void sameSelectionKeepsItsCount()
    {
        const auto timer = makeTimer();
        timer->start(u"3,4"_s);
        // The end time is what must not move. Had the second start begun a new hold, the end would
        // lie 5 seconds later and the reading would be 600 instead of 595.
        const QDateTime end = *timer->endsAt();
        clock->advanceSecs(5);
        timer->start(u"3,4"_s);
        QCOMPARE(*timer->endsAt(), end);
        QTRY_COMPARE(timer->remainingSeconds(), 595);
    }

    void freshHold_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<int>("secondsBetween");

        QTest::newRow("another selection") << u"3"_s << u"3,4"_s << 30;
        // The key is compared as text, so "3,4" and "4,3" count as different selections although
        // the seats are the same.
        QTest::newRow("same seats in another order") << u"3,4"_s << u"4,3"_s << 30;
        QTest::newRow("no seats, then seats") << QString() << u"3"_s << 30;
        // One second past the 600 of the hold: the key is unchanged, but its hold is already over
        // when start is called again.
        QTest::newRow("same seats after the hold ran out") << u"3"_s << u"3"_s << 601;
    }

    void freshHold()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(int, secondsBetween);

        const auto timer = makeTimer();
        timer->start(first);
        clock->advanceSecs(secondsBetween);
        // Brings the first hold up to date without waiting for a tick: 570 seconds left after 30,
        // or run out after 601. The 600 read below can then only come from the second start.
        timer->updateTimerSeconds();
        timer->start(second);
        QCOMPARE(*timer->endsAt(), clock->now().addSecs(600));
        QCOMPARE(timer->remainingSeconds(), 600);
        QCOMPARE(timer->seatsKey(), second);
        QVERIFY(timer->isRunning());
    }

    void runsOutOnceAtZero()
    {
        const auto timer = makeTimer();
        QSignalSpy expired(timer.get(), &SeatHoldTimer::expired);
        timer->start(u"7"_s);
        // One second short of the end: still running, and nothing announced yet.
        clock->advanceSecs(599);
        QTRY_COMPARE(timer->remainingSeconds(), 1);
        QVERIFY(timer->isRunning());
        QCOMPARE(expired.count(), 0);

        clock->advanceSecs(1);
        // The checks after this wait do not wait themselves, so the update that brings 0 must also
        // have stopped the timer and emitted expired.
        QTRY_COMPARE(timer->remainingSeconds(), 0);
        QCOMPARE(timer->formattedTime(), u"00:00"_s);
        QVERIFY(!timer->isRunning());
        QCOMPARE(expired.count(), 1);

        clock->advanceSecs(30);
        // An update after the end must not announce it a second time.
        timer->updateTimerSeconds();
        QCOMPARE(expired.count(), 1);
    }

    // A device clock set forward ends the hold at the next tick.
    void clockSetForwardEndsTheHold()
    {
        const auto timer = makeTimer();
        QSignalSpy expired(timer.get(), &SeatHoldTimer::expired);
        timer->start(u"7"_s);
        clock->advanceSecs(10 * 60);
        // Runs the event loop until the signal arrives, for one second at most. No update is
        // called by hand, so a tick has to notice the jump.
        QVERIFY(expired.wait(1000));
        QCOMPARE(timer->remainingSeconds(), 0);
    }

    // A clock set back never shows more than the hold's length.
    void clockSetBackStaysWithinTheHold()
    {
        const auto timer = makeTimer();
        timer->start(u"7"_s);
        // The end now lies 4200 seconds ahead of the clock, yet the reading is held at 600.
        clock->advanceSecs(-3600);
        timer->updateTimerSeconds();
        QCOMPARE(timer->remainingSeconds(), 600);
        QVERIFY(timer->isRunning());
    }

    void backgroundTimeCountsOnReturn_data()
    {
        QTest::addColumn<int>("awaySeconds");
        QTest::addColumn<int>("remaining");
        QTest::addColumn<bool>("running");

        QTest::newRow("4 minutes away") << 4 * 60 << 360 << true;
        // 660 seconds away is 60 more than the hold lasts; the reading stops at 0 instead of going
        // negative, and the hold ends.
        QTest::newRow("11 minutes away") << 11 * 60 << 0 << false;
    }

    // Ticks are stopped by a long interval here, so only the return to the
    // foreground can bring the new value.
    void backgroundTimeCountsOnReturn()
    {
        QFETCH(int, awaySeconds);
        QFETCH(int, remaining);
        QFETCH(bool, running);

        const auto timer = makeTimer();
        // Replaces the 5 ms from makeTimer, and is set before start so that no quick tick gets in.
        timer->setTickIntervalMs(60 * 60 * 1000);
        timer->start(u"3"_s);
        AppLifecycle::instance().setForeground(false);
        clock->advanceSecs(awaySeconds);
        // Going to the background and the passing of time change nothing by themselves.
        QCOMPARE(timer->remainingSeconds(), 600);
        AppLifecycle::instance().setForeground(true);
        // Compared without waiting: the new value must be in place by the time setForeground
        // returns.
        QCOMPARE(timer->remainingSeconds(), remaining);
        QCOMPARE(timer->isRunning(), running);
    }

    void stopEndsTicksAndForegroundUpdates()
    {
        const auto timer = makeTimer();
        timer->start(u"3"_s);
        timer->stop();
        QVERIFY(!timer->isRunning());
        AppLifecycle::instance().setForeground(false);
        clock->advanceSecs(120);
        AppLifecycle::instance().setForeground(true);
        // 120 seconds have passed, but a stopped timer ignores the return to the foreground and
        // keeps its last reading.
        QCOMPARE(timer->remainingSeconds(), 600);

        // The same key after a stop begins a new hold. If the stopped one were resumed, this would
        // read 480.
        timer->start(u"3"_s);
        QCOMPARE(timer->remainingSeconds(), 600);
        AppLifecycle::instance().setForeground(false);
        clock->advanceSecs(120);
        AppLifecycle::instance().setForeground(true);
        // 600 - 120 = 480 shows that the restarted timer follows the foreground again.
        QCOMPARE(timer->remainingSeconds(), 480);
    }

    void formatTime_data()
    {
        QTest::addColumn<int>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("full") << 600 << u"10:00"_s;
        QTest::newRow("padded") << 65 << u"01:05"_s;
        QTest::newRow("under a minute") << 9 << u"00:09"_s;
        QTest::newRow("zero") << 0 << u"00:00"_s;
    }

    void formatTime()
    {
        QFETCH(int, seconds);
        QFETCH(QString, text);
        // Minutes and seconds are both padded to two digits: 65 is 1 minute and 5 seconds, shown
        // as 01:05.
        QCOMPARE(SeatHoldTimer::formatTime(seconds), text);
    }
};

// A core application is enough here: the ticks need an event loop but no window, so this test runs
// without a display.
QTEST_GUILESS_MAIN(TestSeatHoldTimer)
#include "tst_seat_hold_timer.moc"
