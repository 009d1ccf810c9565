#pragma once

#include "models/FindTicketListModel.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>

class BookingController;
class CardGatewayClient;
class CheckOutController;
class ProfileController;
class SettingController;

// The seat page of one trip: the trip summary and its class fares, the seat
// map with the choice of seats within the per-booking limit and its fare
// total, the info bar, the seat legend and the booking bar, and the hand-off
// to checkout. The selection and the total live in the shared
// BookingController (checkout and the seat hold read them there); every rule
// of the seat map is here, so it is tested without QML.
class PickupAndDropPageState : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QVariantMap trip READ tripMap CONSTANT)
    Q_PROPERTY(QObject *booking READ bookingObject CONSTANT)
    Q_PROPERTY(QString companyName READ companyName CONSTANT)
    Q_PROPERTY(QString adultFareText READ adultFareText CONSTANT)
    Q_PROPERTY(QVariantList seatClassFares READ seatClassFares CONSTANT)
    Q_PROPERTY(QVariantList infoTiles READ infoTiles CONSTANT)
    Q_PROPERTY(QVariantList legendEntries READ legendEntries CONSTANT)
    Q_PROPERTY(QString currencyText READ currencyText CONSTANT)
    Q_PROPERTY(QString onwardsText READ onwardsText CONSTANT)
    Q_PROPERTY(QString totalPriceLabel READ totalPriceLabel CONSTANT)
    Q_PROPERTY(QString processToBookLabel READ processToBookLabel CONSTANT)
    Q_PROPERTY(QString notSeatText READ notSeatText CONSTANT)
    Q_PROPERTY(QString seatInfoText READ seatInfoText CONSTANT)
    Q_PROPERTY(QString totalText READ totalText NOTIFY selectionChanged)
    Q_PROPERTY(QStringList selectedSeats READ selectedSeats NOTIFY selectionChanged)
    Q_PROPERTY(bool bookingBarVisible READ bookingBarVisible NOTIFY selectionChanged)
    Q_PROPERTY(int seatLimit READ seatLimit NOTIFY seatLimitChanged)
    Q_PROPERTY(QVariant firstLegSeatCount READ firstLegSeatCountValue NOTIFY seatLimitChanged)
    Q_PROPERTY(QObject *gatewayClient READ gatewayClientObject CONSTANT)
public:
    using Json = nlohmann::ordered_json;
    using TripPtr = std::shared_ptr<FindTicketListModel>;

    // What a tap on a seat does.
    struct SeatTap
    {
        enum class Outcome {
            Ignored,      // blocked, booked or held by someone else
            Reserved,     // kept back by the operator: not added, the passenger is told
            Removed,      // it was selected: it goes, its fare off the total
            Added,        // room left: it joins, its fare onto the total
            LimitReached, // no room: nothing changes, the limit is said
            NoFare,       // no readable fare: not added, the passenger is told
        };
        Outcome outcome = Outcome::Ignored;
        double price = 0.0; // the seat's fare for Added
        int limit = 0;
    };

    static constexpr auto limitMessageStart = "Sorry, you can not book more than ";
    static constexpr auto limitMessageEnd = " seats at a time";
    static constexpr auto noFareMessage = "This seat has no fare yet. Please choose another seat.";
    // The refusals a tap can meet, in the app language.
    static QString limitMessage(int limit);
    static QString noFareText();

    PickupAndDropPageState(TripPtr trip, QObject *parent = nullptr);
    ~PickupAndDropPageState() override;

    // Pushes the page for the trip and returns its state.
    static std::shared_ptr<PickupAndDropPageState> open(TripPtr trip, const QString &subtripId,
                                                        const QString &journeyDateText);
    static const QUrl &page();
    static const QUrl &detailsPanelPage();
    static const QUrl &checkOutPage();
    static const QUrl &seatInfoSheet();

    // --- Seat map rules ------------------------------------------------------------
    // The number 1 (whole or real), never the text "1".
    static bool isOne(const Json &cell, const char *key);
    static bool isTrue(const Json &cell, const char *key);
    static bool isUnavailable(const Json &cell);
    // "seatClassName" as text, "" when absent.
    static QString classNameOf(const Json &cell);
    // Not empty and not exactly "Economy".
    static bool isPremiumClass(const QString &className);
    // The image of a seat cell in its state.
    static QString seatImageOf(const Json &cell, bool selected);
    // Drawn on every seat but one both booked and held and not blocked.
    static bool showsSeatNumberOf(const Json &cell);
    // The settings' limit; on a return trip with a first leg of n > 0 seats,
    // no more than n.
    static int seatLimitFor(int settingsLimit, bool isReturnTrip, std::optional<int> firstLegSeats);
    // The "fare" text of the first entry whose "seatClass" equals the class
    // name, both trimmed and lower-cased; none when the list is absent,
    // empty or has no such entry.
    static std::optional<QString> getPriceBySeatClassEnhanced(const std::optional<std::vector<SeatClassPrice>> &list,
                                                              const QString &className);
    // The seat's fare: its class's fare for a premium class the trip prices,
    // else the adult fare (also when the class has no price). None when the
    // fare that applies is absent or not a number.
    static std::optional<double> _getSeatPrice(const Json &cell, const FindTicketListModel &trip);
    static SeatTap decideSeatTap(const Json &cell, const QString &seatNumber, const QStringList &selected, int limit,
                                 const FindTicketListModel &trip);
    // "assets/seats/economy_class.png" for "economy class" in any case,
    // else "assets/seats/platinum_class.png".
    static QString getAssetsPath(const QString &className);
    // What a screen reader says of a seat: its number, its state (selected
    // here, free, booked, held for another passenger, reserved, blocked)
    // and its class, in the app language. A class the app knows is said in
    // Arabic in the Arabic UI; any other is the service's text as it came.
    static QString seatSpokenName(const Json &cell, const QString &seatNumber, bool selected);
    static QString localizedClassName(const QString &className);
    // The record the seat page hands to checkout.
    static QVariantMap seatBookingData(const QStringList &seats, double totalPrice, const FindTicketListModel &trip);

    // --- For the page ---------------------------------------------------------------
    // Applies a tap on a seat of the map (the position's "cell" and "label").
    Q_INVOKABLE void _handleSeatSelection(const QVariantMap &cell, const QString &seatNumber);
    Q_INVOKABLE QString seatImage(const QVariantMap &cell, bool selected) const;
    Q_INVOKABLE bool showsSeatNumber(const QVariantMap &cell) const;
    Q_INVOKABLE QString seatName(const QVariantMap &cell, const QString &seatNumber, bool selected) const;
    Q_INVOKABLE bool isSeatSelected(const QString &seatNumber) const;
    // Why a seat cannot be taken, for a screen reader; empty for one that can.
    Q_INVOKABLE QString seatWhyNot(const QVariantMap &cell, const QString &seatNumber) const;
    Q_INVOKABLE void _openDetailsPanel(int tab);
    Q_INVOKABLE void _showSeatInfoBottomSheet();
    // The booking bar's button.
    Q_INVOKABLE void openAddMembersAndAddressDetails();

    const FindTicketListModel &trip() const { return *m_trip; }
    QVariantMap tripMap() const { return m_tripMap; }
    QObject *bookingObject() const;
    QString companyName() const;
    QString adultFareText() const;
    QVariantList seatClassFares() const;
    QVariantList infoTiles() const;
    QVariantList legendEntries() const;
    QString currencyText() const;
    QString onwardsText() const;
    QString totalPriceLabel() const;
    QString processToBookLabel() const;
    QString notSeatText() const;
    QString seatInfoText() const;
    QString totalText() const;
    QStringList selectedSeats() const;
    bool bookingBarVisible() const { return !selectedSeats().isEmpty(); }
    int seatLimit() const;
    std::optional<int> firstLegSeatCount() const { return m_firstLegSeatCount; }
    QVariant firstLegSeatCountValue() const;
    const std::shared_ptr<CardGatewayClient> &gatewayClient() const { return m_gatewayClient; }
    QObject *gatewayClientObject() const;
    int entryId() const { return m_entryId; }

    // Runs the page's start: the steps after its first frame. open() calls
    // it; tests without a page call it themselves.
    void attach(int entryId);

signals:
    void selectionChanged();
    void seatLimitChanged();
    // The page's start has read the stored first leg.
    void firstLegRead();
    // The hand-off record that went to checkout.
    void handedOff(const QVariantMap &seatBookingData);

private:
    bool isMounted() const;
    void _updateTotalPrice(double amount);
    void _proceedToBooking();
    void _startedBooking();
    // The map asked for again after a seat went to another passenger; the
    // chosen seats it no longer shows free leave the choice.
    void refreshSeatMap();
    void dropTakenSeats();

    TripPtr m_trip;
    QVariantMap m_tripMap;
    std::shared_ptr<CardGatewayClient> m_gatewayClient;
    std::shared_ptr<BookingController> m_booking;
    std::shared_ptr<SettingController> m_settings;
    std::shared_ptr<ProfileController> m_profile;
    std::shared_ptr<CheckOutController> m_checkout;
    std::optional<int> m_firstLegSeatCount;
    // The fare each seat was added at, so dropping it takes off what it put on.
    QHash<QString, double> m_seatPrices;
    int m_entryId = -1;
    // The seat check sent on leaving the page has not answered yet.
    bool m_holding = false;
    bool m_refreshing = false;
};
