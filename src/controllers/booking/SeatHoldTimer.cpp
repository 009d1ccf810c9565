/*
 * Counts a seat hold down from a stored end time. The one-second timer and the app's return to the
 * foreground both lead to updateTimerSeconds(), which works the rest out anew, so late or lost
 * ticks cause no drift. start() must come first: without an end time there is nothing to count.
 */
#include "SeatHoldTimer.h"

#include "platform/AppLifecycle.h"
#include "platform/Clock.h"
#include "platform/Platform.h"

#include <algorithm>

using namespace Qt::StringLiterals;

SeatHoldTimer::SeatHoldTimer(QObject *parent)
    : QObject(parent)
{
    m_timer.setInterval(1000);
    connect(&m_timer, &QTimer::timeout, this, &SeatHoldTimer::updateTimerSeconds);
    followForeground();
}

void SeatHoldTimer::start(const QString &seatsKey)
{
    if (m_timer.isActive() && seatsKey == m_seatsKey && m_remaining > 0)
        return;
    const bool wasRunning = m_timer.isActive();
    m_timer.stop();
    // An earlier stop() dropped the foreground link, so a restart makes it again.
    followForeground();
    m_seatsKey = seatsKey;
    m_endsAt = Platform::clock().now().addSecs(holdSeconds);
    updateTimerSeconds();
    m_timer.start();
    if (!wasRunning)
        emit runningChanged();
}

void SeatHoldTimer::updateTimerSeconds()
{
    if (!m_endsAt)
        return;
    // Whole seconds, the fraction dropped. A clock set back must not stretch
    // the hold past its length on screen: the service keeps ten minutes.
    const qint64 left = Platform::clock().now().msecsTo(*m_endsAt) / 1000;
    // 1999 ms left counts as 1 second and 999 ms as 0, which ends the hold.
    if (left > 0) {
        setRemaining(static_cast<int>(std::min<qint64>(left, holdSeconds)));
        return;
    }
    const bool wasRunning = m_timer.isActive();
    m_timer.stop();
    // Once the count is 0, a further call finds it so and does not emit expired() again.
    const bool runsOut = m_remaining != 0;
    setRemaining(0);
    if (wasRunning)
        emit runningChanged();
    if (runsOut)
        emit expired();
}

void SeatHoldTimer::stop()
{
    disconnect(m_resumed);
    m_resumed = {};
    if (!m_timer.isActive())
        return;
    m_timer.stop();
    emit runningChanged();
}

QString SeatHoldTimer::formatTime(int seconds)
{
    const int s = std::max(0, seconds);
    return u"%1:%2"_s.arg(s / 60, 2, 10, QLatin1Char('0')).arg(s % 60, 2, 10, QLatin1Char('0'));
}

void SeatHoldTimer::setRemaining(int seconds)
{
    if (m_remaining == seconds)
        return;
    m_remaining = seconds;
    emit remainingSecondsChanged(seconds);
}

void SeatHoldTimer::followForeground()
{
    // Without this check every start() would add another connection.
    if (m_resumed)
        return;
    m_resumed = connect(&AppLifecycle::instance(), &AppLifecycle::resumed, this, &SeatHoldTimer::updateTimerSeconds);
}
