/*
 * Keeps the first leg of a return trip as two preference entries, the record and a mark with its
 * hold's end and its search. Saving writes the mark and then the record. Loading checks the
 * record, the mark, the hold's end and the search in that order, and the first check that fails
 * clears both entries before answering none. isStored goes through the same load, so merely asking
 * can also drop a stale leg.
 */
#include "FirstLegStore.h"

#include "UserPreferences.h"
#include "controllers/booking/BookingController.h"
#include "controllers/booking/FindTicketController.h"
#include "controllers/booking/SeatHoldTimer.h"
#include "models/JsonRead.h"
#include "platform/Clock.h"
#include "platform/ControllerRegistry.h"
#include "platform/DebugLog.h"
#include "platform/Platform.h"
#include "platform/PreferencesStore.h"

#include <QLocale>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {
using Json = nlohmann::ordered_json;

// Gives none for text that does not parse and for valid JSON that is not an object, such as an
// array or a number.
std::optional<Json> parseObject(const QString &text)
{
    const std::string utf8 = text.toStdString();
    try {
        Json value = JsonRead::parse(utf8);
        if (value.is_object())
            return value;
    } catch (const Json::exception &) {
    }
    return std::nullopt;
}

// Answers only after the clearing has reported back, and answers even when it reports an error.
void drop(const QString &why, std::function<void()> then)
{
    debugPrint(u"Stored first leg dropped: "_s + why);
    FirstLegStore::clear([then = std::move(then)](const QString &) { then(); });
}
} // namespace

void FirstLegStore::save(const Json &record, const QDateTime &holdEndsAt, const QString &searchKey, Done done)
{
    Json meta = Json::object();
    // Written in UTC, so a change of the device's time zone does not move the end of the hold.
    meta["hold_ends_at"] = holdEndsAt.toUTC().toString(Qt::ISODateWithMs).toStdString();
    meta["search"] = searchKey.toStdString();
    const QString metaText = QString::fromStdString(meta.dump());
    const QString recordText = QString::fromStdString(record.dump());
    // The mark first: a record without its mark is never trusted.
    Platform::preferences().setString(QString::fromLatin1(metaKey), metaText);
    UserPreferences::saveRoundTripDetails(recordText, std::move(done));
}

void FirstLegStore::saveForCurrentBooking(const Json &record, Done done)
{
    // Without a running hold the end is the present moment, which load treats as run out, so such
    // a record is dropped at the next load.
    QDateTime ends = Platform::clock().now();
    if (auto booking = ControllerRegistry::instance().find<BookingController>()) {
        if (booking->seatHold() && booking->seatHold()->endsAt())
            ends = *booking->seatHold()->endsAt();
    }
    save(record, ends, currentSearchKey(), std::move(done));
}

void FirstLegStore::load(LoadDone done)
{
    UserPreferences::getRoundTripDetails([done = std::move(done)](std::optional<QString> stored, QString) {
        const auto none = [done] {
            if (done)
                done(std::nullopt);
        };
        const QString text = stored.value_or(QString()).trimmed();
        // A mark without its record counts as nothing: a save may be writing
        // its record right now.
        if (text.isEmpty())
            return none();
        if (text == u"null"_s)
            return drop(u"no record"_s, none);
        auto record = parseObject(text);
        if (!record)
            return drop(u"not a JSON object"_s, none);
        const auto metaText = Platform::preferences().getString(QString::fromLatin1(metaKey));
        const auto meta = metaText ? parseObject(*metaText) : std::nullopt;
        if (!meta)
            return drop(u"no hold mark"_s, none);
        // A mark without an end gives an empty text and so an invalid date, which is dropped like
        // an expired hold. An end equal to the present moment has run out too.
        const auto ends = QDateTime::fromString(
            JsonRead::text(*meta, {"hold_ends_at"}).value_or(QString()), Qt::ISODateWithMs);
        if (!ends.isValid() || ends <= Platform::clock().now())
            return drop(u"its seat hold has run out"_s, none);
        const QString search = JsonRead::text(*meta, {"search"}).value_or(QString());
        const QString current = currentSearchKey();
        // The current key is empty only when no form is registered. A registered but blank form
        // gives "||", which is compared like any other search.
        if (!current.isEmpty() && search != current)
            return drop(u"the search has changed"_s, none);
        if (done)
            done(std::move(record));
    });
}

void FirstLegStore::isStored(std::function<void(bool)> done)
{
    load([done = std::move(done)](std::optional<Json> firstLeg) {
        if (done)
            done(firstLeg.has_value());
    });
}

void FirstLegStore::clear(Done done)
{
    // With the mark gone, a record that is still there fails load's mark check and is dropped
    // then.
    Platform::preferences().remove(QString::fromLatin1(metaKey));
    UserPreferences::clearRoundTripDetails(std::move(done));
}

QString FirstLegStore::searchKeyOf(const FindTicketController &form)
{
    const QString day = form.departDate().isValid() ? QLocale::c().toString(form.departDate().date(), u"yyyy-MM-dd"_s)
                                                   : QString();
    // Locations "12" and "7" on 9 March 2025 give "12|7|2025-03-09". A missing part stays empty
    // between its bars, so the other parts keep their places.
    return form.fromLocationId().value_or(QString()) + u'|' + form.toLocationId().value_or(QString()) + u'|' + day;
}

QString FirstLegStore::currentSearchKey()
{
    const auto form = ControllerRegistry::instance().find<FindTicketController>();
    return form ? searchKeyOf(*form) : QString();
}

int FirstLegStore::seatCountOf(const Json &record)
{
    // The contains check must come before the [] access, because reading an absent key of a const
    // JSON object is undefined.
    if (!record.is_object() || !record.contains("seatnumbers") || record["seatnumbers"].is_null())
        return 0;
    // "3, 4,,7" splits into four parts, of which the empty one is not counted, giving 3.
    const QString text = JsonRead::textForm(record["seatnumbers"]);
    int count = 0;
    for (const QString &part : text.split(u','))
        count += part.trimmed().isEmpty() ? 0 : 1;
    return count;
}
