#pragma once

#include "controllers/booking/BusListItem.h"
#include "platform/Navigator.h"

#include <QObject>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>

class BookingController;
class FilterController;
class FindTicketController;
class RouteHeaderState;
class SettingController;
class TripResultsListModel;

// The trip results page: the trips of one search under the results header,
// through the filters, as trip cards. The page never fills the trip list
// itself: the list, the loaded flag and the failure message are the booking
// controller's. What it adds: the searched route and date (changed by the
// header's modify-search, after which it searches again), the filter sheet,
// the cards' actions, the empty states and the bottom bar.
class TripResultsPageState : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString fromName READ fromName NOTIFY searchChanged)
    Q_PROPERTY(QString toName READ toName NOTIFY searchChanged)
    Q_PROPERTY(QString pickLocationId READ pickLocationId NOTIFY searchChanged)
    Q_PROPERTY(QString dropLocationId READ dropLocationId NOTIFY searchChanged)
    Q_PROPERTY(QString journeyDateText READ journeyDateText NOTIFY searchChanged)
    Q_PROPERTY(QObject *header READ headerObject CONSTANT)
    Q_PROPERTY(QObject *cards READ cardsObject CONSTANT)
    Q_PROPERTY(QObject *filter READ filterObject NOTIFY filterChanged)
    Q_PROPERTY(bool tripsLoaded READ tripsLoaded NOTIFY resultsChanged)
    Q_PROPERTY(bool hasTrips READ hasTrips NOTIFY resultsChanged)
    Q_PROPERTY(QString noTripsTitle READ noTripsTitle NOTIFY resultsChanged)
    Q_PROPERTY(QString noTripsDescription READ noTripsDescription NOTIFY resultsChanged)
    Q_PROPERTY(int selectedTabIndex READ selectedTabIndex NOTIFY selectedTabIndexChanged)
public:
    using Json = nlohmann::ordered_json;

    // `searchRequest`: the body of the search that produced the current
    // trips; only its location ids are read.
    TripResultsPageState(QString fromName, QString toName, QString journeyDateText, const Json &searchRequest,
                         QObject *parent = nullptr);
    ~TripResultsPageState() override;

    // Pushes a results page; `onClosed` runs when it leaves the stack.
    // Returns the page's state, which lives as long as the page.
    static std::shared_ptr<TripResultsPageState> open(const QString &fromName, const QString &toName,
                                                      const QString &journeyDateText, const Json &searchRequest,
                                                      Navigator::ResultCallback onClosed = {});
    static const QUrl &page();

    // The page is on the stack as `entryId`: the controllers it needs are
    // found or registered now, so the ones it creates go with this page.
    void attach(int entryId);

    const QString &fromName() const { return m_fromName; }
    const QString &toName() const { return m_toName; }
    const QString &pickLocationId() const { return m_pickLocationId; }
    const QString &dropLocationId() const { return m_dropLocationId; }
    const QString &journeyDateText() const { return m_journeyDateText; }
    RouteHeaderState *header() const { return m_header; }
    TripResultsListModel *cards() const { return m_cards; }
    QObject *headerObject() const;
    QObject *cardsObject() const;
    QObject *filterObject() const;
    FilterController *filter() const { return m_filter.get(); }
    bool tripsLoaded() const;
    bool hasTrips() const;
    QString noTripsTitle() const;
    QString noTripsDescription() const;
    int selectedTabIndex() const { return m_selectedTabIndex; }

    // A card's tap: the hand-off of that row's trip. Taps while a hand-off
    // runs, or while another page covers this one, are ignored, so a double
    // tap opens seat selection once.
    Q_INVOKABLE void openTrip(int row);
    Q_INVOKABLE void openPhotos(int row);
    Q_INVOKABLE void openPolicy(int row);

    Q_INVOKABLE int showFilterSheet();
    Q_INVOKABLE void resetFilters();

    // The no-trips state's buttons.
    Q_INVOKABLE void searchAnother();
    Q_INVOKABLE void goToDashboard();

    Q_INVOKABLE void onTabChanged(int index);

    // The header's modify: the page takes the five values, updates the
    // search state that booking reads (the form's route and date, or its
    // return date for a return leg, and the booking's journey date), and
    // searches again after the next frame.
    void onModify(const QString &from, const QString &to, const QString &fromId, const QString &toId,
                  const QString &dateText);
    // The re-search: exactly the two ids and the journey date, never an offer.
    void requestChangeEndPoints(const QString &pickLocationId, const QString &dropLocationId,
                                const QString &dateText);
    static Json changeEndPointsBody(const QString &pickLocationId, const QString &dropLocationId,
                                    const QString &dateText);
    // An ISO date or date-time as "yyyy-MM-dd"; any other text unchanged.
    static QString journeyDateOf(const QString &dateText);

    static const QUrl &filterSheet();
    static const QUrl &bookingHistoryPage();

signals:
    void searchChanged();
    void filterChanged();
    void resultsChanged();
    void selectedTabIndexChanged();
    // A hand-off has ended with this outcome.
    void handOffFinished(BusListItem::Outcome outcome);
    // The form and the booking took the modified route and date.
    void searchStateUpdated();

private:
    BusListItem itemFor(int row) const;
    bool isShown() const;
    void updateSearchState(const QString &from, const QString &to, const QString &fromId, const QString &toId,
                           const QString &dateText);
    void setSelectedTabIndex(int index);

    QString m_fromName;
    QString m_toName;
    QString m_pickLocationId = QStringLiteral("0");
    QString m_dropLocationId = QStringLiteral("0");
    QString m_journeyDateText;
    int m_selectedTabIndex = 0;
    int m_entryId = -1;
    bool m_handingOff = false;

    RouteHeaderState *m_header;
    TripResultsListModel *m_cards;
    std::shared_ptr<FilterController> m_filter;
    std::shared_ptr<SettingController> m_settings;
    std::shared_ptr<BookingController> m_booking;
    std::shared_ptr<FindTicketController> m_form;
};
