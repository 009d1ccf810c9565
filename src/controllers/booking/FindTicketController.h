#pragma once

#include "models/CountryWiseAreaModel.h"
#include "platform/Controller.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QTimer>
#include <QVariant>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>

struct Offer;

// The trip-search form of the home page: two locations, the departure and
// return dates and what follows from them. One shared instance, so the form
// keeps its values through results, seat selection and checkout.
//
// Rules the form keeps at all times:
// - a location's id and name change together;
// - the dates are in order (isDateOrderValid) when no return is set, or
//   when the return's calendar day is not before the departure's: a return
//   on the day of departure is a valid trip, whatever the times of day;
// - a return date set means a return trip (isRoundTrip), none means one way,
//   so the form never shows a return that the booking would ignore;
// - moving the departure past the return moves the return along to the
//   new departure.
class FindTicketController : public Controller
{
    Q_OBJECT
    Q_PROPERTY(QString fromName READ fromName NOTIFY fromChanged)
    Q_PROPERTY(QString toName READ toName NOTIFY toChanged)
    // Null while no location is chosen.
    Q_PROPERTY(QVariant fromLocationId READ fromLocationIdValue NOTIFY fromChanged)
    Q_PROPERTY(QVariant toLocationId READ toLocationIdValue NOTIFY toChanged)
    Q_PROPERTY(QDateTime departDate READ departDate NOTIFY departDateChanged)
    // Invalid while no return is chosen.
    Q_PROPERTY(QDateTime returnDate READ returnDate NOTIFY returnDateChanged)
    Q_PROPERTY(bool hasReturnDate READ hasReturnDate NOTIFY returnDateChanged)
    Q_PROPERTY(bool isDateOrderValid READ isDateOrderValid NOTIFY isDateOrderValidChanged)
    Q_PROPERTY(bool isRoundTrip READ isRoundTrip NOTIFY returnDateChanged)
public:
    using Json = nlohmann::ordered_json;

    // What stands in the way of a search.
    enum class SearchProblem { None, MissingLocation, DatesOutOfOrder };
    Q_ENUM(SearchProblem)

    explicit FindTicketController(QObject *parent = nullptr);

    QString fromName() const { return m_fromName; }
    QString toName() const { return m_toName; }
    std::optional<QString> fromLocationId() const { return m_fromId; }
    std::optional<QString> toLocationId() const { return m_toId; }
    QVariant fromLocationIdValue() const { return m_fromId ? QVariant(*m_fromId) : QVariant(); }
    QVariant toLocationIdValue() const { return m_toId ? QVariant(*m_toId) : QVariant(); }
    QDateTime departDate() const { return m_departDate; }
    QDateTime returnDate() const { return m_returnDate; }
    bool hasReturnDate() const { return m_returnDate.isValid(); }
    bool isDateOrderValid() const { return m_dateOrderValid; }
    bool isRoundTrip() const { return hasReturnDate(); }

    void setFromLocation(std::optional<QString> id, const QString &name);
    void setToLocation(std::optional<QString> id, const QString &name);
    // The chosen places named as `areas` name them (the list of another
    // language, say); a place the list lacks keeps its name. Not an edit.
    void renameLocations(const QList<CountryWiseAreaModel> &areas);

    // The new departure; an invalid date-time is ignored (the form always
    // has a departure). Drops the saved first leg of a return trip.
    void setDepartDate(const QDateTime &date);
    // The new return; an invalid date-time clears it.
    void setReturnDate(const QDateTime &date);
    // One way again: no return, dates in order.
    Q_INVOKABLE void clearReturnDate();
    Q_INVOKABLE void swapLocations();

    // The form as at construction, the departure now; drops the saved first
    // leg of a return trip (not awaited).
    Q_INVOKABLE void clearAll();
    // clearAll, then no applied offer when a booking controller is registered.
    Q_INVOKABLE void clearAfterBooking();

    // A departure (or return) on a day that has passed moves to today, so the
    // form never offers or searches a day gone by; true when a date moved.
    // Runs on its own as the days turn (and when the app comes back to the
    // foreground), and before every search.
    Q_INVOKABLE bool catchUpWithToday();

    SearchProblem searchProblem() const;
    // The trip-search request: "pick_location_id", "drop_location_id",
    // "journeydate" ("yyyy-MM-dd", Western digits) and, only with an offer
    // applied, "offer" (its code, or null when it has none).
    Json requestBody(const Offer *appliedOffer) const;

    // Registers the device's push token with the booking service, for the
    // signed-in passenger only: permission, the stored user id, the token,
    // then the request. Never reports a failure; `done` hears whether the
    // request was sent and answered with a JSON object.
    void registerToken(std::function<void(bool registered)> done = {});

    // "android": the only device type the service knows.
    static constexpr auto deviceType = "android";
    // How often the form looks whether the calendar day has turned.
    static constexpr int dayWatchIntervalMs = 5000;

signals:
    void fromChanged();
    void toChanged();
    void departDateChanged();
    void returnDateChanged();
    void isDateOrderValidChanged();
    // Any field above changed.
    void formChanged();
    // The calendar day turned while the form was alive: what reads "today"
    // or "tomorrow" must be read again, even where no date moved.
    void dayChanged();

protected:
    void onInit() override;

private:
    void setDepart(const QDateTime &date);
    void setReturn(const QDateTime &date);
    void recomputeDateOrder();
    void formWritten() { m_initialClearPending = false; }

    QString m_fromName;
    QString m_toName;
    std::optional<QString> m_fromId;
    std::optional<QString> m_toId;
    QDateTime m_departDate;
    QDateTime m_returnDate;
    bool m_dateOrderValid = true;
    bool m_initialClearPending = false;
    // The day the form last looked at the clock.
    QDate m_today;
    QTimer *m_dayWatch = nullptr;
};
