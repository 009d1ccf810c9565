/*
 * Serves a shared list of trip records to QML, reading each field from the record at the moment a
 * view asks, so no row text is cached here. setTrips() swaps the list under a model reset, while
 * refresh() announces a record changed in place. get() walks roleNames() and reads through data(),
 * so a new role needs an entry in both to reach delegates and maps alike.
 */
#include "TripListModel.h"

#include "SeatRowsModel.h"

using namespace Qt::StringLiterals;

namespace {
QString orEmpty(const std::optional<QString> &text)
{
    return text.value_or(QString());
}

bool hasPoints(const std::optional<std::vector<TripPoint>> &points)
{
    return points && !points->empty();
}
} // namespace

void TripListModel::setTrips(QList<TripPtr> trips)
{
    // Compared before the move replaces m_trips. Swapping 12 trips for 12 others resets the views
    // but leaves countChanged unsent.
    const bool countChanges = trips.size() != m_trips.size();
    beginResetModel();
    m_trips = std::move(trips);
    endResetModel();
    if (countChanges)
        emit countChanged();
}

void TripListModel::refresh(int row)
{
    if (row < 0 || row >= m_trips.size())
        return;
    // No role list is passed, which tells views that any role of the row may have changed.
    emit dataChanged(index(row), index(row));
}

QVariantMap TripListModel::get(int row) const
{
    if (row < 0 || row >= m_trips.size())
        return {};
    QVariantMap map;
    const auto names = roleNames();
    for (auto it = names.begin(); it != names.end(); ++it)
        map.insert(QString::fromLatin1(it.value()), data(index(row), it.key()));
    return map;
}

int TripListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_trips.size());
}

QVariant TripListModel::data(const QModelIndex &index, int role) const
{
    // A valid index has no negative row, so only the upper end needs a test.
    if (!index.isValid() || index.row() >= m_trips.size())
        return {};
    // The record is dereferenced directly, so lists given to setTrips() must hold no null entries.
    const FindTicketListModel &trip = *m_trips.at(index.row());
    switch (role) {
    case TripRole:
        // Converts the entire record on each read, which costs far more than a single-field role.
        return SeatRowsModel::toVariant(trip.toJson());
    case TripIdRole:
        return orEmpty(trip.effectiveTripId());
    case SubtripIdRole:
        return orEmpty(trip.effectiveSubtripId());
    case CompanyNameRole:
        return orEmpty(trip.companyName);
    case CompanyLogoRole:
        return orEmpty(trip.companyLogo);
    case BusTypeRole:
        return orEmpty(trip.tripBusTypes);
    case StartTimeRole:
        return orEmpty(trip.startTime);
    case EndTimeRole:
        return orEmpty(trip.endTime);
    case AdultFareRole:
        return orEmpty(trip.adultFair);
    case AvailableSeatRole:
        return trip.availableSeat;
    case HasPickupPointsRole:
        return hasPoints(trip.pickupPoints);
    case HasDropPointsRole:
        return hasPoints(trip.dropPoints);
    default:
        return {};
    }
}

QHash<int, QByteArray> TripListModel::roleNames() const
{
    return {
        {TripRole, "trip"},
        {TripIdRole, "tripId"},
        {SubtripIdRole, "subtripId"},
        {CompanyNameRole, "companyName"},
        {CompanyLogoRole, "companyLogo"},
        {BusTypeRole, "busType"},
        {StartTimeRole, "startTime"},
        {EndTimeRole, "endTime"},
        {AdultFareRole, "adultFare"},
        {AvailableSeatRole, "availableSeat"},
        {HasPickupPointsRole, "hasPickupPoints"},
        {HasDropPointsRole, "hasDropPoints"},
    };
}
