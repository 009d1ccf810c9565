#pragma once

#include "models/FindTicketListModel.h"

#include <QAbstractListModel>
#include <QList>
#include <QVariantMap>
#include <memory>

// The trips of the last search as QML lists them. The records are shared
// with the booking controller, so a card sees the very record the controller
// holds (and a change made through one reader is seen by all).
class TripListModel : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    using TripPtr = std::shared_ptr<FindTicketListModel>;

    enum Role {
        TripRole = Qt::UserRole + 1, // the whole record, as its JSON map
        TripIdRole,                  // effectiveTripId, "" for none
        SubtripIdRole,               // effectiveSubtripId, "" for none
        CompanyNameRole,
        CompanyLogoRole,
        BusTypeRole,
        StartTimeRole,
        EndTimeRole,
        AdultFareRole,
        AvailableSeatRole,
        HasPickupPointsRole,
        HasDropPointsRole,
    };

    using QAbstractListModel::QAbstractListModel;

    void setTrips(QList<TripPtr> trips);
    const QList<TripPtr> &trips() const { return m_trips; }
    // Tells the views that a record changed in place.
    void refresh(int row);

    int count() const { return int(m_trips.size()); }
    Q_INVOKABLE QVariantMap get(int row) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void countChanged();

private:
    QList<TripPtr> m_trips;
};
