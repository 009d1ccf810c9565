#pragma once

#include <QDateTime>
#include <QString>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>

class FindTicketController;

// The first leg of a return trip, kept between its check-out and the return
// leg's. The record itself stays under "keyStoreRoundTripDetails" exactly as
// built; beside it, under "keyStoreRoundTripHold", the end of its seat hold
// and the search it belongs to. A first leg counts only while its hold runs
// and the search form still holds that search: otherwise it is dropped, so a
// stale first leg never turns a later one-way booking into a return leg.
// It is also dropped at every start of the app.
class FirstLegStore
{
public:
    using Json = nlohmann::ordered_json;
    using Done = std::function<void(QString error)>;
    using LoadDone = std::function<void(std::optional<Json> firstLeg)>;

    static constexpr auto metaKey = "keyStoreRoundTripHold";

    // Stores the record with the end of its hold and its search. `done` runs
    // once both are written.
    static void save(const Json &record, const QDateTime &holdEndsAt, const QString &searchKey, Done done = {});
    // The same with the booking controller's running hold and the
    // registered search form's search.
    static void saveForCurrentBooking(const Json &record, Done done = {});

    // The stored first leg while it is good (for the registered search
    // form's search, or any search when no form is registered), else none,
    // having dropped what was stored. Always answers on a later turn of the
    // event loop.
    static void load(LoadDone done);
    // Whether a good first leg is stored.
    static void isStored(std::function<void(bool)> done);
    static void clear(Done done = {});

    // The outbound search a first leg belongs to: both locations and the
    // departure day.
    static QString searchKeyOf(const FindTicketController &form);
    static QString currentSearchKey();

    // The record's "seatnumbers" (its text form) split at ",", trimmed,
    // empty parts dropped: how many seats the first leg booked.
    static int seatCountOf(const Json &record);
};
