/*
 * Keeps two parallel lists, the trips that pass the filters and the card built for each, and
 * serves the card texts to QML. Changes in the controllers, language, strings or location ids all
 * arrive at changed(), which rebuilds at once while the model is active and otherwise only marks
 * it dirty. setActive(true) then makes up for any number of missed changes with one rebuild. Since
 * card texts are computed in rebuild() and not in data(), a new input to the cards needs a
 * connection to changed().
 */
#include "TripResultsListModel.h"

#include "Strings.h"
#include "common/AppGlobals.h"
#include "controllers/booking/BookingController.h"
#include "controllers/booking/FilterController.h"

using namespace Qt::StringLiterals;

TripResultsListModel::TripResultsListModel(QObject *parent) : QAbstractListModel(parent)
{
    connect(&AppGlobals::instance(), &AppGlobals::currentLanguageCodeChanged, this, &TripResultsListModel::changed);
    connect(&Strings::instance(), &Strings::changed, this, &TripResultsListModel::changed);
}

// Accepts null, which empties the list through the closing changed(). The old controller is
// disconnected while m_booking still points to it; otherwise it would go on triggering rebuilds
// after being replaced.
void TripResultsListModel::setBookingController(std::shared_ptr<BookingController> booking)
{
    if (m_booking)
        disconnect(m_booking.get(), nullptr, this, nullptr);
    m_booking = std::move(booking);
    if (m_booking) {
        connect(m_booking.get(), &BookingController::tripListChanged, this, &TripResultsListModel::changed);
        connect(m_booking.get(), &BookingController::tripsLoadedChanged, this, &TripResultsListModel::changed);
        connect(m_booking.get(), &BookingController::selectedOfferChanged, this, &TripResultsListModel::changed);
    }
    changed();
}

// Follows the same order as setBookingController(). With a null filter the trips stay listed and
// are tested against an empty selection.
void TripResultsListModel::setFilterController(std::shared_ptr<FilterController> filter)
{
    if (m_filter)
        disconnect(m_filter.get(), nullptr, this, nullptr);
    m_filter = std::move(filter);
    if (m_filter) {
        connect(m_filter.get(), &FilterController::selectionChanged, this, &TripResultsListModel::changed);
        connect(m_filter.get(), &FilterController::timeBandsChanged, this, &TripResultsListModel::changed);
    }
    changed();
}

void TripResultsListModel::setLocationIds(const QString &pickLocationId, const QString &dropLocationId)
{
    // Equal ids return early, since a rebuild resets the model and makes the views recreate their
    // rows.
    if (m_pickLocationId == pickLocationId && m_dropLocationId == dropLocationId)
        return;
    m_pickLocationId = pickLocationId;
    m_dropLocationId = dropLocationId;
    changed();
}

void TripResultsListModel::setActive(bool active)
{
    if (m_active == active)
        return;
    m_active = active;
    // Becoming active without a missed change keeps the present rows, so a page shown again is not
    // reset for nothing.
    if (m_active && m_dirty)
        rebuild();
}

void TripResultsListModel::changed()
{
    if (m_active)
        rebuild();
    else
        m_dirty = true;
}

// Builds both lists aside and swaps them in together. Calling it directly ignores m_active;
// internal changes go through changed() instead.
void TripResultsListModel::rebuild()
{
    m_dirty = false;
    QList<TripPtr> rows;
    std::vector<TripCardModel::Card> cards;
    // While a search runs there are no cards: the trips of the search
    // before are not the ones being asked for.
    if (m_booking && m_booking->tripsLoaded()) {
        const bool offerApplied = m_booking->hasSelectedOffer();
        // The selected offer is dereferenced only when hasSelectedOffer() says there is one.
        const std::optional<qint64> offerDiscount =
            offerApplied ? m_booking->selectedOffer()->discount : std::optional<qint64>();
        const QString language = AppGlobals::currentLanguageCode();
        const QStringList labels = FilterController::timeBandLabels();
        // Stands in for the selection when no filter controller is set, and must outlive the
        // reference bound to it below.
        const FilterController::Selection none;
        const auto &selection = m_filter ? m_filter->selection() : none;
        for (const auto &trip : m_booking->tripList()) {
            if (!trip || !FilterController::passes(*trip, selection, labels))
                continue;
            // The ids go into the shared record itself, not a copy, and only after the filter
            // test, so trips filtered out keep the ids they had.
            trip->pickLocationId = m_pickLocationId;
            trip->dropLocationId = m_dropLocationId;
            // Each pass appends to both lists or to neither, so row n of one always belongs to row
            // n of the other.
            rows << trip;
            cards.push_back(TripCardModel::build(*trip, offerApplied, language, offerDiscount));
        }
    }
    // The swap happens inside the reset so that views never read a row from half-updated lists.
    // Pointers obtained earlier from card() are invalid afterwards.
    beginResetModel();
    m_rows = std::move(rows);
    m_cards = std::move(cards);
    endResetModel();
    // Emitted on every rebuild: the total can change with the same number of matches.
    emit countChanged();
}

TripResultsListModel::TripPtr TripResultsListModel::trip(int row) const
{
    return row >= 0 && row < m_rows.size() ? m_rows.at(row) : nullptr;
}

const TripCardModel::Card *TripResultsListModel::card(int row) const
{
    return row >= 0 && std::size_t(row) < m_cards.size() ? &m_cards[std::size_t(row)] : nullptr;
}

// Counts the booking's trips before filtering, and also while a search runs: with 40 trips of
// which 12 match, this gives 40 and rowCount() gives 12.
int TripResultsListModel::totalCount() const
{
    return m_booking ? int(m_booking->tripList().size()) : 0;
}

int TripResultsListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant TripResultsListModel::data(const QModelIndex &index, int role) const
{
    // An invalid index has row -1, for which card() returns null, so looking it up before the
    // validity test does no harm.
    const auto *c = card(index.row());
    if (!index.isValid() || !c)
        return {};
    switch (role) {
    case OfferShownRole:
        return c->offerShown;
    case OperatorNameRole:
        return c->operatorName;
    case OperatorLogoRole:
        return c->operatorLogo;
    case BusTypeTextRole:
        return c->busTypeText;
    case BusIconRole:
        return c->busIcon;
    case OldFareTextRole:
        return c->oldFareText;
    case FareTextRole:
        return c->fareText;
    case SeatsTextRole:
        return c->seatsText;
    case StopsTextRole:
        return c->stopsText;
    case DepartureTextRole:
        return c->departure.text;
    case DepartureMorningRole:
        return c->departure.morning;
    case ArrivalTextRole:
        return c->arrival.text;
    case ArrivalMorningRole:
        return c->arrival.morning;
    case JourneyTextRole:
        return c->journeyText;
    case DistanceTextRole:
        return c->distanceText;
    case RatingTextRole:
        return c->ratingText;
    case HasImagesRole:
        return c->hasImages;
    case SubtripIdRole:
        // Read from the live record rather than the card, unlike the other roles; an absent id
        // becomes an empty string.
        return m_rows.at(index.row())->effectiveSubtripId().value_or(QString());
    default:
        return {};
    }
}

QHash<int, QByteArray> TripResultsListModel::roleNames() const
{
    return {
        {OfferShownRole, "offerShown"},
        {OperatorNameRole, "operatorName"},
        {OperatorLogoRole, "operatorLogo"},
        {BusTypeTextRole, "busTypeText"},
        {BusIconRole, "busIcon"},
        {OldFareTextRole, "oldFareText"},
        {FareTextRole, "fareText"},
        {SeatsTextRole, "seatsText"},
        {StopsTextRole, "stopsText"},
        {DepartureTextRole, "departureText"},
        {DepartureMorningRole, "departureMorning"},
        {ArrivalTextRole, "arrivalText"},
        {ArrivalMorningRole, "arrivalMorning"},
        {JourneyTextRole, "journeyText"},
        {DistanceTextRole, "distanceText"},
        {RatingTextRole, "ratingText"},
        {HasImagesRole, "hasImages"},
        {SubtripIdRole, "subtripId"},
    };
}
