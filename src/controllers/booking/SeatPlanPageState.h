#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

// The plain seat plan page's own choice of seats. It is local to the page:
// nothing here reaches the booking's selection or its fare total.
class SeatPlanPageState : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QStringList pickedSeats READ pickedSeats NOTIFY pickedSeatsChanged)
    Q_PROPERTY(int maxSeats READ maxSeats CONSTANT)
    // The page's texts in the app language, read when the page is built.
    Q_PROPERTY(QString noDataText READ noDataText CONSTANT)
    Q_PROPERTY(QString alertTitle READ alertTitle CONSTANT)
    Q_PROPERTY(QString tooManySeatsMessage READ tooManySeatsMessage CONSTANT)
public:
    static constexpr int maxPicked = 6;

    explicit SeatPlanPageState(QObject *parent = nullptr);

    QStringList pickedSeats() const { return m_picked; }
    int maxSeats() const { return maxPicked; }
    Q_INVOKABLE bool isPicked(const QString &label) const { return m_picked.contains(label); }
    // Drops a picked seat, or picks it while fewer than six are picked;
    // a seventh shows the limit alert and changes nothing.
    Q_INVOKABLE void toggleSeat(const QString &label);

    QString noDataText() const { return m_noData; }
    QString alertTitle() const { return m_alertTitle; }
    QString tooManySeatsMessage() const { return m_tooMany; }

signals:
    void pickedSeatsChanged();

private:
    QStringList m_picked;
    const QString m_noData;
    const QString m_alertTitle;
    const QString m_tooMany;
};
