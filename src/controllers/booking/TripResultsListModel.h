#pragma once

#include "controllers/booking/TripCardModel.h"
#include "models/FindTicketListModel.h"

#include <QAbstractListModel>
#include <QList>
#include <QString>
#include <memory>
#include <vector>

class BookingController;
class FilterController;

// The trip cards of a results page: the booking controller's trips that
// pass the filters, in list order, each with what its card shows; none
// while a search runs. Rebuilt whenever the trips, the loaded flag, the
// filter selections, the applied offer or the language change. The page's
// list keeps this one model for its whole life: a list that reuses its
// cards and is handed another model (or none, and this one again) gives
// reused cards their new row but keeps their old texts, so a card would
// show one trip and book another. The records stay shared with the booking controller, and
// each matching record takes the page's searched location ids, so whoever
// reads a record later sees the ids the passenger searched for.
class TripResultsListModel : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)
    Q_PROPERTY(int totalCount READ totalCount NOTIFY countChanged)
public:
    using TripPtr = std::shared_ptr<FindTicketListModel>;

    enum Role {
        OfferShownRole = Qt::UserRole + 1,
        OperatorNameRole,
        OperatorLogoRole,
        BusTypeTextRole,
        BusIconRole,
        OldFareTextRole,
        FareTextRole,
        SeatsTextRole,
        StopsTextRole,
        DepartureTextRole,
        DepartureMorningRole,
        ArrivalTextRole,
        ArrivalMorningRole,
        JourneyTextRole,
        DistanceTextRole,
        RatingTextRole,
        HasImagesRole,
        SubtripIdRole,
    };

    explicit TripResultsListModel(QObject *parent = nullptr);

    void setBookingController(std::shared_ptr<BookingController> booking);
    void setFilterController(std::shared_ptr<FilterController> filter);
    // The page's searched location ids, written into every matching record.
    void setLocationIds(const QString &pickLocationId, const QString &dropLocationId);
    // A page that is covered by another does not rebuild (nor touch the
    // shared records) until it is shown again.
    void setActive(bool active);

    void rebuild();

    TripPtr trip(int row) const;
    const TripCardModel::Card *card(int row) const;
    int totalCount() const;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void countChanged();

private:
    void changed();

    std::shared_ptr<BookingController> m_booking;
    std::shared_ptr<FilterController> m_filter;
    QString m_pickLocationId;
    QString m_dropLocationId;
    bool m_active = true;
    bool m_dirty = false;
    QList<TripPtr> m_rows;
    std::vector<TripCardModel::Card> m_cards;
};
