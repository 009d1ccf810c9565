#pragma once

#include <QDate>
#include <QObject>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>

class SettingController;

// The results header and its modify-search overlay: the route and date of
// the search, changed in place by the overlay's controls (location sheets,
// swap, date picker, Today and Tomorrow). "MODIFY SEARCH" closes the
// overlay and hands the five values to the results page; the header itself
// sends nothing and writes nothing outside its own state.
class RouteHeaderState : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString from READ from NOTIFY valuesChanged)
    Q_PROPERTY(QString to READ to NOTIFY valuesChanged)
    Q_PROPERTY(QString fromId READ fromId NOTIFY valuesChanged)
    Q_PROPERTY(QString toId READ toId NOTIFY valuesChanged)
    Q_PROPERTY(QString jrDate READ jrDate NOTIFY valuesChanged)
    Q_PROPERTY(QString dateDisplay READ dateDisplay NOTIFY valuesChanged)
    Q_PROPERTY(bool overlayOpen READ overlayOpen NOTIFY overlayOpenChanged)
public:
    // (from name, to name, from id, to id, date text), in this order.
    using OnModify = std::function<void(const QString &, const QString &, const QString &, const QString &,
                                        const QString &)>;

    RouteHeaderState(QString from, QString to, QString fromId, QString toId, QString jrDate, OnModify onModify,
                     QObject *parent = nullptr);
    ~RouteHeaderState() override;

    const QString &from() const { return m_from; }
    const QString &to() const { return m_to; }
    const QString &fromId() const { return m_fromId; }
    const QString &toId() const { return m_toId; }
    const QString &jrDate() const { return m_jrDate; }
    QString dateDisplay() const { return formatDateDisplay(m_jrDate); }
    bool overlayOpen() const { return m_overlayId >= 0; }

    // New arguments from the results page: each value whose argument
    // differs from the one given before is taken; the others keep what the
    // passenger set in the overlay.
    void setArguments(const QString &from, const QString &to, const QString &fromId, const QString &toId,
                      const QString &jrDate);

    // "05 May, Mon" in the app language; a text that is not a date is shown
    // as it came.
    static QString formatDateDisplay(const QString &dateText);
    // The first day the picker offers, and the day it opens on.
    QDate pickerFirstDay() const;
    QDate pickerInitialDay() const;
    static QDate pickerLastDay() { return QDate(2101, 1, 1); }

    Q_INVOKABLE void toggleModifyOverlay();
    Q_INVOKABLE void closeOverlay();
    Q_INVOKABLE int openDepartureSheet();
    // Every location but those named exactly like the current from name.
    Q_INVOKABLE int openDestinationSheet();
    Q_INVOKABLE void swap();
    Q_INVOKABLE void pickToday();
    Q_INVOKABLE void pickTomorrow();
    Q_INVOKABLE int openDatePicker();
    // A day confirmed in the picker ("yyyy-MM-dd"); anything else changes nothing.
    Q_INVOKABLE void datePicked(const QString &isoDate);
    // Closes the overlay, then hands the values on as they stand.
    Q_INVOKABLE void modifySearch();

    static const QUrl &overlayScreen();
    static const QUrl &datePickerScreen();

signals:
    void valuesChanged();
    void overlayOpenChanged();

private:
    void setFrom(const QString &name, const QString &id);
    void setTo(const QString &name, const QString &id);
    void setDate(const QDate &date);

    QString m_from, m_to, m_fromId, m_toId, m_jrDate;
    // The arguments last given, to tell a new argument from an old one.
    QString m_argFrom, m_argTo, m_argFromId, m_argToId, m_argJrDate;
    OnModify m_onModify;
    std::shared_ptr<SettingController> m_settings;
    int m_overlayId = -1;
};
