#pragma once

#include <QDateTime>
#include <QMetaObject>
#include <QObject>
#include <QString>
#include <QTimer>
#include <optional>

// The ten-minute hold on the selected seats, counted down on the wall clock
// (Platform::clock()) once a second. The count is always recomputed from the
// moment the hold ends, so time the app spends in the background counts: it
// is recomputed at once when the app returns to the foreground.
class SeatHoldTimer : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int remainingSeconds READ remainingSeconds NOTIFY remainingSecondsChanged)
    Q_PROPERTY(QString formattedTime READ formattedTime NOTIFY remainingSecondsChanged)
    Q_PROPERTY(bool running READ isRunning NOTIFY runningChanged)
public:
    static constexpr int holdSeconds = 600;

    explicit SeatHoldTimer(QObject *parent = nullptr);

    // Starts a fresh hold for the selection `seatsKey` (the selected seat
    // numbers joined with ","), unless a hold for the same key is running and
    // has time left: that one goes on with the end it has.
    void start(const QString &seatsKey);
    // Recomputes the seconds left; at 0 the ticks stop and expired() fires.
    void updateTimerSeconds();
    // Stops ticking and stops following the app's return to the foreground
    // (the owner is closing). The values stay as they are.
    void stop();

    int remainingSeconds() const { return m_remaining; }
    // "mm:ss": 600 gives "10:00", 65 "01:05", 0 "00:00".
    QString formattedTime() const { return formatTime(m_remaining); }
    bool isRunning() const { return m_timer.isActive(); }
    QString seatsKey() const { return m_seatsKey; }
    std::optional<QDateTime> endsAt() const { return m_endsAt; }

    static QString formatTime(int seconds);

    // The tick is one second; tests that move a ManualClock tick faster.
    void setTickIntervalMs(int ms) { m_timer.setInterval(ms); }

signals:
    void remainingSecondsChanged(int seconds);
    void runningChanged();
    // The hold has run out (once per hold).
    void expired();

private:
    void setRemaining(int seconds);
    void followForeground();

    QTimer m_timer;
    std::optional<QDateTime> m_endsAt;
    QString m_seatsKey;
    int m_remaining = holdSeconds;
    QMetaObject::Connection m_resumed;
};
