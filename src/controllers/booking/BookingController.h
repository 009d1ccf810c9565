#pragma once

#include "models/BookingHistoryModel.h"
#include "models/Company.h"
#include "models/FindTicketListModel.h"
#include "models/Member.h"
#include "models/Offer.h"
#include "models/StandDroppingBoardModel.h"
#include "models/StandLocationModel.h"
#include "platform/Controller.h"
#include "repository/HttpClient.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

class PayLaterModel;
class SeatHoldTimer;
class SeatRowsModel;
class TripListModel;

// The one app-wide booking state: the trips of the last search, the seat map
// of the chosen trip, the selected seats and their fare, the seat hold, the
// stands and the boarding and dropping points, the passengers, the offers and
// the booking just paid. Trip search, the seat screens, checkout and the
// offers pages share one instance from the ControllerRegistry.
//
// Requests start and return at once; their results arrive in the observable
// fields below. Every request keeps only the reply to its latest call: a
// reply that arrives after a newer call of the same kind, or after reset(),
// is dropped, so a slow answer about one trip never lands on another.
class BookingController : public Controller
{
    Q_OBJECT
    // Trip search.
    Q_PROPERTY(QObject *trips READ tripsModel CONSTANT)
    Q_PROPERTY(int tripCount READ tripCount NOTIFY tripListChanged)
    Q_PROPERTY(bool tripsLoaded READ tripsLoaded NOTIFY tripsLoadedChanged)
    Q_PROPERTY(QString message READ message WRITE setMessage NOTIFY messageChanged)
    Q_PROPERTY(bool isSearching READ isSearching WRITE setIsSearching NOTIFY isSearchingChanged)
    Q_PROPERTY(QString journeyDate READ journeyDate WRITE setJourneyDate NOTIFY journeyDateChanged)
    Q_PROPERTY(QString selectedSubtripId READ selectedSubtripId WRITE setSelectedSubtripId NOTIFY selectedSubtripIdChanged)
    Q_PROPERTY(QString selectedTripId READ selectedTripId WRITE setSelectedTripId NOTIFY selectedTripIdChanged)
    // Seat plan and seat choice.
    Q_PROPERTY(QObject *seatRows READ seatRowsModel CONSTANT)
    Q_PROPERTY(bool seatPlanLoading READ seatPlanLoading NOTIFY seatPlanLoadingChanged)
    Q_PROPERTY(QStringList selectedSeats READ selectedSeats WRITE setSelectedSeats NOTIFY selectedSeatsChanged)
    Q_PROPERTY(int selectedSeatCount READ selectedSeatCount NOTIFY selectedSeatsChanged)
    Q_PROPERTY(double totalPrice READ totalPrice WRITE setTotalPrice NOTIFY totalPriceChanged)
    // Seat hold.
    Q_PROPERTY(QObject *seatHold READ seatHoldObject NOTIFY seatHoldChanged)
    Q_PROPERTY(int remainingSeconds READ remainingSeconds NOTIFY remainingSecondsChanged)
    Q_PROPERTY(QString remainingTime READ remainingTime NOTIFY remainingSecondsChanged)
    // Stands and points, each entry the record's JSON map.
    Q_PROPERTY(QVariantList standLocations READ standLocationsList NOTIFY standLocationsChanged)
    Q_PROPERTY(QVariantList boardingPoints READ boardingPointsList NOTIFY boardingPointsChanged)
    Q_PROPERTY(QVariantList droppingPoints READ droppingPointsList NOTIFY droppingPointsChanged)
    Q_PROPERTY(QString standSubtripId READ standSubtripId WRITE setStandSubtripId NOTIFY standSubtripIdChanged)
    // Passengers.
    Q_PROPERTY(QVariantList passengers READ passengersList NOTIFY passengersChanged)
    Q_PROPERTY(int passengerCount READ passengerCount NOTIFY passengersChanged)
    Q_PROPERTY(int ticketCount READ ticketCount WRITE setTicketCount NOTIFY ticketCountChanged)
    // Offers.
    Q_PROPERTY(QVariantList offerList READ offerListVariant NOTIFY offerListChanged)
    Q_PROPERTY(int offerCount READ offerCount NOTIFY offerListChanged)
    Q_PROPERTY(QVariantList filteredOffers READ filteredOffersVariant NOTIFY filteredOffersChanged)
    Q_PROPERTY(QVariantList offerCompanies READ offerCompaniesVariant NOTIFY offerCompaniesChanged)
    Q_PROPERTY(QVariant selectedCompany READ selectedCompanyVariant NOTIFY selectedCompanyChanged)
    Q_PROPERTY(QVariant selectedOffer READ selectedOfferVariant NOTIFY selectedOfferChanged)
    Q_PROPERTY(bool hasSelectedOffer READ hasSelectedOffer NOTIFY selectedOfferChanged)
    Q_PROPERTY(bool offersLoading READ offersLoading NOTIFY offersLoadingChanged)
    // The booking just made.
    Q_PROPERTY(bool hasLastBooking READ hasLastBooking NOTIFY lastBookingChanged)
    Q_PROPERTY(QVariant lastBooking READ lastBookingVariant NOTIFY lastBookingChanged)
    // The passenger's tickets, each entry the record's JSON map.
    Q_PROPERTY(QVariantList bookingHistoryList READ bookingHistoryVariant NOTIFY bookingHistoryListChanged)
    Q_PROPERTY(int bookingHistoryCount READ bookingHistoryCount NOTIFY bookingHistoryListChanged)

public:
    using Json = nlohmann::ordered_json;
    using TripPtr = std::shared_ptr<FindTicketListModel>;
    // `applied`: false when a newer search (or a reset) made this one's reply moot.
    using SearchDone = std::function<void(bool applied)>;

    static constexpr auto initialMessage = "no data found!";
    static constexpr auto noTripsMessage = "No trips available for the selected date";
    static constexpr auto invalidDataMessage = "Invalid data format received from server";
    static constexpr auto fetchFailedMessage = "Unable to fetch trips. Please try again.";
    static constexpr auto emptyDateText = "dd/MM/yyyy";
    static constexpr auto serverErrorTitle = "Server Error :";

    explicit BookingController(QObject *parent = nullptr);
    ~BookingController() override;

    // --- Trip search ------------------------------------------------------
    // Sends the fields as given ("pick_location_id", "drop_location_id",
    // "journeydate", optionally "offer") and replaces the trip list with the
    // reply's trips. Every search starts with tripsLoaded false and the
    // message at its start text; any failure empties the list and says why
    // in `message`. Only the latest search's reply is applied.
    void findTicketsTripCTR(const Json &request, SearchDone done = {});
    // For screens: the same with a map of texts.
    Q_INVOKABLE void findTickets(const QVariantMap &request);

    const QList<TripPtr> &tripList() const;
    TripPtr trip(int index) const;
    TripListModel *trips() const { return m_trips; }
    QObject *tripsModel() const;
    int tripCount() const;
    bool tripsLoaded() const { return m_tripsLoaded; }
    const QString &message() const { return m_message; }
    // The last trip search got no usable answer (message() says why), as
    // opposed to an answer that listed no trip.
    bool searchFailed() const { return m_searchFailed; }
    void setMessage(const QString &message);
    bool isSearching() const { return m_isSearching; }
    void setIsSearching(bool searching);
    const QString &journeyDate() const { return m_journeyDate; }
    void setJourneyDate(const QString &date);
    const QString &selectedSubtripId() const { return m_selectedSubtripId; }
    void setSelectedSubtripId(const QString &id);
    const QString &selectedTripId() const { return m_selectedTripId; }
    void setSelectedTripId(const QString &id);

    // An ISO date or date-time ("2025-03-01", "2025-03-01 08:30:00") as
    // "dd/MM/yyyy" in the default locale. Throws FormatException for a text
    // that is not a date.
    static QString formatDate(const QString &text);
    // For screens: the same, or "" for a text that is not a date.
    Q_INVOKABLE QString formatDateText(const QString &text) const;

    // --- Seat plan and seat choice -------------------------------------------
    // Loads the trip's seat map for the date (an ISO date or date-time). The
    // map is emptied at once, so nothing of the trip shown before stays
    // selectable; a failure shows the "Server Error :" snack bar and leaves
    // it empty.
    Q_INVOKABLE void dynamicSeatPan(const QString &subtripId, const QString &journeyDate);
    // The last seat map asked for, asked for again (a seat may have gone to
    // another passenger since); nothing when none was asked for.
    void reloadSeatPlan();
    SeatRowsModel *seatRowsModelPtr() const { return m_seatRows; }
    QObject *seatRowsModel() const;
    bool seatPlanLoading() const { return m_seatPlanLoading; }

    const QStringList &selectedSeats() const { return m_selectedSeats; }
    void setSelectedSeats(const QStringList &seats);
    int selectedSeatCount() const { return int(m_selectedSeats.size()); }
    double totalPrice() const { return m_totalPrice; }
    void setTotalPrice(double total);
    // Empties the selection and the total, then asks for an update after the
    // next frame.
    Q_INVOKABLE void clearSelectedSeats();
    // The selected seats joined with "," and nothing else.
    Q_INVOKABLE QString getSelectedSeatsString() const;

    // --- Seat hold ------------------------------------------------------------
    // Starts the ten-minute hold for the current selection, unless a hold for
    // the same seats is running with time left.
    Q_INVOKABLE void startSessionTimer();
    SeatHoldTimer *seatHold() const { return m_hold; }
    QObject *seatHoldObject() const;
    int remainingSeconds() const;
    QString remainingTime() const;

    // --- Stands and points ------------------------------------------------------
    // Each replaces its list with the service's answer when it arrives. Only
    // HTTP 401 opens the sign-in page; any other failure leaves the list
    // empty (or, for a lost connection, as it was) and is only logged.
    Q_INVOKABLE void standLocationCTR();
    Q_INVOKABLE void standBoardingCTR();
    Q_INVOKABLE void standDroppingCTR();

    const std::vector<StandLocationModel> &standLocations() const { return m_standLocations; }
    // The list keeps the language its names were asked in (the one in
    // force for a list set by hand).
    void setStandLocations(std::vector<StandLocationModel> stands);
    // No stand names yet, or names of another language than the one in
    // force: the service names stands in the request's language, and the
    // list outlives a language change.
    bool standLocationsOutdated() const;
    const std::vector<StandDroppingBoardModel> &boardingPoints() const { return m_boardingPoints; }
    void setBoardingPoints(std::vector<StandDroppingBoardModel> points);
    const std::vector<StandDroppingBoardModel> &droppingPoints() const { return m_droppingPoints; }
    void setDroppingPoints(std::vector<StandDroppingBoardModel> points);
    QVariantList standLocationsList() const;
    QVariantList boardingPointsList() const;
    QVariantList droppingPointsList() const;
    // The stand's name, or "" when the list has no stand of that id.
    Q_INVOKABLE QString standName(const QString &standId) const;
    const QString &standSubtripId() const { return m_standSubtripId; }
    void setStandSubtripId(const QString &id);

    // --- Passengers -------------------------------------------------------------
    const std::vector<Member> &passengers() const { return m_passengers; }
    void setPassengers(std::vector<Member> passengers);
    QVariantList passengersList() const;
    int passengerCount() const { return int(m_passengers.size()); }
    int ticketCount() const { return m_ticketCount; }
    Q_INVOKABLE void setTicketCount(int count);
    // Opens the passenger entry for ticketCount passengers; when it closes
    // with a list, that list becomes the passengers (a close without one,
    // the system back, keeps them). `done` runs when it has closed.
    void addMembers(std::function<void()> done = {});
    static const QUrl &addMemberScreen();

    // --- Offers -------------------------------------------------------------------
    // Loads the offers in the background. Never navigates: a failure shows
    // its message and leaves the screen where it is.
    Q_INVOKABLE void getOfferListAPI();
    // None: every offer; else the offers that list a company of that id.
    void selectCompanyFilter(const std::optional<Company> &company);
    // For screens: "" for every company.
    Q_INVOKABLE void selectCompanyFilterById(const QString &companyId);

    const std::vector<Offer> &offerList() const { return m_offerList; }
    const std::vector<Offer> &filteredOffers() const { return m_filteredOffers; }
    const std::vector<Company> &offerCompanies() const { return m_offerCompanies; }
    const std::optional<Company> &selectedCompany() const { return m_selectedCompany; }
    QVariantList offerListVariant() const;
    QVariantList filteredOffersVariant() const;
    QVariantList offerCompaniesVariant() const;
    QVariant selectedCompanyVariant() const;
    int offerCount() const { return int(m_offerList.size()); }
    bool offersLoading() const { return m_offersLoading; }

    const std::optional<Offer> &selectedOffer() const { return m_selectedOffer; }
    void setSelectedOffer(std::optional<Offer> offer);
    QVariant selectedOfferVariant() const;
    bool hasSelectedOffer() const { return m_selectedOffer.has_value(); }
    // For screens: applies the loaded offer of that id; false when none has it.
    Q_INVOKABLE bool selectOfferById(const QString &offerId);
    Q_INVOKABLE void clearSelectedOffer() { setSelectedOffer(std::nullopt); }

    // --- The booking just made ------------------------------------------------------
    // Reports a paid unpaid booking. On the service's success the booking
    // record of the reply becomes lastBooking and the applied offer goes.
    // `done` (also payLaterFinished) tells whether the service recorded the
    // payment: false for any refusal or failure, and for a reply made moot by
    // a newer request or a reset.
    void payLaterTicketBookingCTR(const PayLaterModel &payment, std::function<void(bool recorded)> done = {});
    const std::optional<BookingHistoryModel> &lastBooking() const { return m_lastBooking; }
    void setLastBooking(std::optional<BookingHistoryModel> booking);
    bool hasLastBooking() const { return m_lastBooking.has_value(); }
    QVariant lastBookingVariant() const;

    // --- The passenger's tickets ---------------------------------------------------
    // Loads the ticket list (PassengerTicketsApi). On success it replaces
    // bookingHistoryList and `done` gets true; on failure the list stays as
    // it was, the sign-in page opens for an ended session and any other
    // failure shows the "Alert" snack bar; `done` gets false. A reply that
    // arrives after reset() is dropped (and `done` gets false).
    void bookingHistoryCTR(std::function<void(bool loaded)> done = {});
    Q_INVOKABLE void loadBookingHistory() { bookingHistoryCTR(); }
    const std::vector<BookingHistoryModel> &bookingHistoryList() const { return m_bookingHistoryList; }
    void setBookingHistoryList(std::vector<BookingHistoryModel> tickets);
    QVariantList bookingHistoryVariant() const;
    int bookingHistoryCount() const { return int(m_bookingHistoryList.size()); }

    // --- Sign-out -------------------------------------------------------------------
    // Empties the booking state of the passenger who signs out: trips,
    // offers, stands and points, seats, passengers, the last booking and the
    // seat hold; requests still in flight are ignored when they answer.
    Q_INVOKABLE void reset();

    // Components that follow the controller as a whole rebuild on updated().
    void update() { emit updated(); }

signals:
    void updated();
    void tripListChanged();
    void tripsLoadedChanged();
    void messageChanged();
    void isSearchingChanged();
    void journeyDateChanged();
    void selectedSubtripIdChanged();
    void selectedTripIdChanged();
    // A search's reply (or its failure) has been handled.
    void tripSearchFinished(bool applied);
    void seatPlanLoadingChanged();
    // A seat-plan load has ended, its map shown or not.
    void seatPlanFinished(bool loaded);
    void selectedSeatsChanged();
    void totalPriceChanged();
    void seatHoldChanged();
    void remainingSecondsChanged();
    // The hold on the selected seats has run out.
    void holdExpired();
    void standLocationsChanged();
    void boardingPointsChanged();
    void droppingPointsChanged();
    void standSubtripIdChanged();
    // A stand request's reply (or its failure) has been handled.
    void standRequestFinished();
    void passengersChanged();
    void ticketCountChanged();
    void offerListChanged();
    void filteredOffersChanged();
    void offerCompaniesChanged();
    void selectedCompanyChanged();
    void selectedOfferChanged();
    void offersLoadingChanged();
    // An offers reply (or its failure) has been handled.
    void offersFinished(bool loaded);
    void lastBookingChanged();
    void payLaterFinished(bool paid);
    void bookingHistoryListChanged();
    // A ticket-list load has ended, its list applied or not.
    void bookingHistoryFinished(bool loaded);

protected:
    void onInit() override;
    void onClose() override;

private:
    enum class StandList { Stands, Boardings, Droppings };

    void setTripsLoaded(bool loaded);
    void setTripList(QList<TripPtr> trips);
    void applyTripSearch(const HttpResult &result);
    void setSeatPlanLoading(bool loading);
    void applySeatPlan(const HttpResult &result);
    void requestStandList(StandList list);
    void applyStandList(StandList list, const HttpResult &result);
    void applyOffers(const HttpResult &result);
    bool applyPayLater(const HttpResult &result);
    void setOffersLoading(bool loading);
    void setOfferCompanies(std::vector<Company> companies);
    void setSelectedCompany(std::optional<Company> company);
    void setOfferList(std::vector<Offer> offers);
    void setFilteredOffers(std::vector<Offer> offers);
    void installSeatHold();
    void scheduleUpdate();
    void openSignIn();

    TripListModel *m_trips;
    SeatRowsModel *m_seatRows;
    SeatHoldTimer *m_hold = nullptr;

    bool m_tripsLoaded = false;
    QString m_message;
    bool m_isSearching = false;
    QString m_journeyDate;
    QString m_selectedSubtripId;
    QString m_selectedTripId;

    bool m_seatPlanLoading = false;
    QString m_seatPlanSubtripId;
    QString m_seatPlanDate;
    QStringList m_selectedSeats;
    double m_totalPrice = 0.0;

    std::vector<StandLocationModel> m_standLocations;
    QString m_standLocationsLanguage;
    std::vector<StandDroppingBoardModel> m_boardingPoints;
    bool m_searchFailed = false;
    std::vector<StandDroppingBoardModel> m_droppingPoints;
    QString m_standSubtripId;

    std::vector<Member> m_passengers;
    int m_ticketCount = 1;

    std::vector<Offer> m_offerList;
    std::vector<Offer> m_filteredOffers;
    std::vector<Company> m_offerCompanies;
    std::optional<Company> m_selectedCompany;
    std::optional<Offer> m_selectedOffer;
    bool m_offersLoading = false;

    std::optional<BookingHistoryModel> m_lastBooking;
    std::vector<BookingHistoryModel> m_bookingHistoryList;

    // The latest call of each request; a reply carrying an older number is stale.
    quint64 m_searchSeq = 0;
    quint64 m_seatPlanSeq = 0;
    quint64 m_standSeq[3] = {0, 0, 0};
    quint64 m_offersSeq = 0;
    quint64 m_payLaterSeq = 0;
    quint64 m_historySeq = 0;
};
