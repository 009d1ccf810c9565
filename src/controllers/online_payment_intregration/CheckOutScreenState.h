#pragma once

#include "models/FindTicketListModel.h"
#include "models/StandDroppingBoardModel.h"
#include "models/StandLocationModel.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <vector>

class BookingController;
class CardGatewayClient;
class CheckOutController;
class ProfileController;

// The check-out screen's state: it copies the seat page's hand-off into the
// check-out controller, loads the stand lists still empty, offers the two
// stand pickers and the fare summary, and asks before abandoning an open
// payment session. Every value it shows lives in the controllers.
class CheckOutScreenState : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QVariantList boardingItems READ boardingItems NOTIFY changed)
    Q_PROPERTY(QVariantList droppingItems READ droppingItems NOTIFY changed)
    Q_PROPERTY(int boardingShown READ boardingShown NOTIFY changed)
    Q_PROPERTY(int droppingShown READ droppingShown NOTIFY changed)
    Q_PROPERTY(QVariantList fareRows READ fareRows NOTIFY changed)
    // The texts follow a text table replaced after the screen opened.
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString boardingCaption READ boardingCaption NOTIFY changed)
    Q_PROPERTY(QString droppingCaption READ droppingCaption NOTIFY changed)
    Q_PROPERTY(QString boardingLabel READ boardingLabel NOTIFY changed)
    Q_PROPERTY(QString droppingLabel READ droppingLabel NOTIFY changed)
    Q_PROPERTY(QString addMemberText READ addMemberText NOTIFY changed)
    // "mm:ss" while the hold runs, "" at 0 (no badge).
    Q_PROPERTY(QString holdBadge READ holdBadge NOTIFY changed)
    // The reserved-seats warning from 599 seconds on, "" at 600.
    Q_PROPERTY(QString holdWarning READ holdWarning NOTIFY changed)
    // Both stand lists are in.
    Q_PROPERTY(bool showStands READ showStands NOTIFY changed)
    Q_PROPERTY(QString passengersHeading READ passengersHeading NOTIFY changed)
    // "Ali +2"; "" without named passengers (the Add Member button shows).
    Q_PROPERTY(QString passengerSummary READ passengerSummary NOTIFY changed)
    Q_PROPERTY(QString payLabel READ payLabel NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    // The profile has answered: until then the body shows a progress
    // indicator and the pay button waits (a signed-in passenger whose
    // profile is still on its way is not sent to sign in).
    Q_PROPERTY(bool profileReady READ profileReady NOTIFY changed)
public:
    using Json = nlohmann::ordered_json;
    using ReleaseDone = std::function<void(bool closed)>;

    CheckOutScreenState(std::shared_ptr<CardGatewayClient> paymentPlugin, FindTicketListModel trip, Json seatBookingData,
                        QObject *parent = nullptr);

    // Copies the hand-off into the controller; keeps the chosen stands only
    // for the same trip (the return leg of a round trip keeps the first's).
    void _initializeControllerData();
    // Asks the service for the stand lists that are still empty.
    void boardingPoints();

    // Picker items: {"index", "text"} with the stand's name and its time.
    QVariantList boardingItems() const;
    QVariantList droppingItems() const;
    // The chosen index while it names a point of the list, else -1.
    int boardingShown() const;
    int droppingShown() const;
    Q_INVOKABLE void chooseBoarding(int index);
    Q_INVOKABLE void chooseDropping(int index);
    // Both stands chosen among the points shown: a stand kept from another
    // trip's list whose index is not in this list counts as none.
    bool hasChosenStands() const;

    // The fare summary's rows: {"key", "value"}, the title row with an empty
    // value, a divider as {"divider": true}.
    QVariantList fareRows() const;

    // What the pay button led to.
    enum class PayOutcome {
        ProfileLoading,  // the profile has not answered yet: nothing happens
        SignIn,          // nobody signed in: the sign-in page opened
        NoStands,        // "Please Select your pick point and drop point"
        NoPassengers,    // too few passengers named
        PaymentMethod,   // the payment-method screen opened
        HoldRefused,     // the first leg's seats could not be held
        FirstLegStored,  // held and stored; no return search (a location is missing)
        ReturnSearch,    // held, stored, and the return trips' results opened
        Busy,            // an earlier tap is still on its way: nothing more happens
    };
    Q_ENUM(PayOutcome)
    using PayDone = std::function<void(PayOutcome)>;

    // The pay button: one way and the return leg go on to the payment-method
    // screen; the first leg of a round trip holds its seats, is stored and
    // opens the search for the way back.
    Q_INVOKABLE void pay() { pay(PayDone()); }
    void pay(PayDone done);
    // Enough passengers named, asking for them once when not.
    void _ensurePassengerInfo(std::function<void(bool)> done);

    // The back arrow: without an open payment session the screen closes;
    // with one, "Payment Cancel?" asks first and Yes releases the seats.
    // `done` (for tests) says whether the screen was closed.
    Q_INVOKABLE void back() { back(ReleaseDone()); }
    void back(ReleaseDone done);

    // Pushes the check-out screen for the seat page's hand-off; the
    // controller data is set up after the screen's first frame.
    static std::shared_ptr<CheckOutScreenState> open(std::shared_ptr<CardGatewayClient> paymentPlugin,
                                                     FindTicketListModel trip, const QVariantMap &tripMap,
                                                     const QVariantMap &seatBookingData);
    static const QUrl &page();

    QString title() const;
    QString boardingCaption() const;
    QString droppingCaption() const;
    QString boardingLabel() const;
    QString droppingLabel() const;
    QString addMemberText() const;
    QString holdBadge() const;
    QString holdWarning() const;
    bool showStands() const;
    QString passengersHeading() const;
    QString passengerSummary() const;
    QString payLabel() const;
    bool busy() const;
    bool profileReady() const;
    // The passengers card's row and the Add Member button.
    Q_INVOKABLE void addMembers();
    // A profile fetch that got no answer is tried again while the screen is
    // open, so the screen does not wait for ever.
    void setProfileRetryMs(int ms) { m_profileRetryMs = ms; }

    const std::shared_ptr<CheckOutController> &controller() const { return m_checkout; }
    void setEntryId(int entryId) { m_entryId = entryId; }

    // The stand name of a point ("Unknown" when no stand has its id) and its
    // time with AM/PM in the current language.
    static QString pointText(const StandDroppingBoardModel &point, const std::vector<StandLocationModel> &stands);

signals:
    void changed();

private:
    void holdFirstLeg(PayDone done);
    QVariantMap tripMap() const;
    QVariantMap handOffMap() const;
    QVariantList itemsOf(const std::vector<StandDroppingBoardModel> &points) const;
    // The stands sent are the ones shown: a kept choice takes the stand id
    // of the point its index shows in this trip's lists.
    void followShownStands();
    void close();

    std::shared_ptr<CardGatewayClient> m_paymentPlugin;
    FindTicketListModel m_trip;
    Json m_seatBookingData;
    std::shared_ptr<BookingController> m_booking;
    std::shared_ptr<CheckOutController> m_checkout;
    int m_entryId = -1;
    int m_profileRetryMs = 5000;
    // From a tap to where it led: a second tap meanwhile would hold the
    // seats, store the first leg and open the way back's results again.
    bool m_paying = false;
    QTimer m_profileRetry;
};
