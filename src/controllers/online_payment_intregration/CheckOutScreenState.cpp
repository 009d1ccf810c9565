/*
 * Backs the check-out page of a booked trip, turning the shared booking and check-out controllers
 * into labels, lists and actions for QML. `open` builds the state, pushes the page and, one frame
 * later, copies the trip and hand-off into the controllers and asks for the stand points and
 * profile. Controller signals are folded into `changed`, which tells the page to read its values
 * again. `pay` runs its checks in order and ends either on the payment method page or, for the
 * first leg of a round trip, in a seat hold and a search for the way back.
 */
#include "CheckOutScreenState.h"

#include "CheckOutController.h"
#include "OnlinePaymentController.h"
#include "CheckoutRecords.h"
#include "Utils/DateHelper.h"
#include "common/AppGlobals.h"
#include "common/AppLocale.h"
#include "common/CtmAlertDialog.h"
#include "common/FirstLegStore.h"
#include "common/MoneyText.h"
#include "common/UserPreferences.h"
#include "controllers/booking/SeatHoldTimer.h"
#include "controllers/booking/TripResultsPageState.h"
#include "controllers/payment_method/PaymentMethodSelectionState.h"
#include "common/CtmStrings.h"
#include "controllers/booking/BookingController.h"
#include "controllers/booking/BookingFlowHelper.h"
#include "controllers/booking/FindTicketController.h"
#include "controllers/profile/ProfileController.h"
#include "controllers/booking/WayBackStands.h"
#include "controllers/settings/SettingController.h"
#include "platform/FrameScheduler.h"
#include "models/JsonRead.h"
#include "models/LanguageModel.h"
#include "platform/ControllerRegistry.h"
#include "platform/MessageHost.h"
#include "platform/Navigator.h"
#include "services/CardGatewayClient.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QPointer>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {
using Json = nlohmann::ordered_json;

// The fallback covers an absent text alone; a text that is present but empty is returned as it is.
QString orDefault(const std::optional<QString> &text, const QString &fallback)
{
    return text ? *text : fallback;
}

// Reads a number from a hand-off field through its text form, so surrounding spaces do no harm. A
// non-object record, an absent or null key, unparsable text and a non-finite value all give 0: "
// 250.5 " becomes 250.5, "abc" becomes 0. The C locale keeps the decimal point independent of the
// user's language.
double numberAt(const Json &record, const char *key)
{
    if (!record.is_object() || !record.contains(key) || record[key].is_null())
        return 0.0;
    bool ok = false;
    const double value = QLocale::c().toDouble(JsonRead::textForm(record[key]).trimmed(), &ok);
    return ok && std::isfinite(value) ? value : 0.0;
}

// Valid positions are 0 to size - 1, so -1, the mark for "nothing chosen", fails, and an empty
// list accepts no index. The sign is tested before the cast because a negative int would turn into
// a huge unsigned number.
bool indexIn(int index, std::size_t size)
{
    return index >= 0 && std::size_t(index) < size;
}
} // namespace

// Fetches the controllers from the registry, creating them on first use, so this screen works on
// the same booking and check-out data as other users of the registry. The controllers can outlive
// the screen; with `this` as the context object, Qt drops the connections when the state is
// destroyed.
CheckOutScreenState::CheckOutScreenState(std::shared_ptr<CardGatewayClient> paymentPlugin, FindTicketListModel trip,
                                         Json seatBookingData, QObject *parent)
    : QObject(parent), m_paymentPlugin(std::move(paymentPlugin)), m_trip(std::move(trip)),
      m_seatBookingData(std::move(seatBookingData))
{
    auto &registry = ControllerRegistry::instance();
    m_booking = registry.putIfAbsent<BookingController>([] { return std::make_shared<BookingController>(); });
    m_checkout = registry.putIfAbsent<CheckOutController>([] { return std::make_shared<CheckOutController>(); });
    registry.putIfAbsent<OnlinePaymentController>([] { return std::make_shared<OnlinePaymentController>(); });
    connect(m_checkout.get(), &CheckOutController::updated, this, &CheckOutScreenState::changed);
    connect(m_checkout.get(), &CheckOutController::roundTripDiscountChanged, this, &CheckOutScreenState::changed);
    connect(m_booking.get(), &BookingController::standLocationsChanged, this, &CheckOutScreenState::changed);
    // New points can make the stored choice stale, so it is reconciled before `changed` goes out;
    // otherwise the page would read the old index against the new list.
    connect(m_booking.get(), &BookingController::boardingPointsChanged, this, [this] {
        followShownStands();
        emit changed();
    });
    connect(m_booking.get(), &BookingController::droppingPointsChanged, this, [this] {
        followShownStands();
        emit changed();
    });
    connect(m_booking.get(), &BookingController::remainingSecondsChanged, this, &CheckOutScreenState::changed);
    connect(m_booking.get(), &BookingController::passengersChanged, this, &CheckOutScreenState::changed);
    connect(m_booking.get(), &BookingController::selectedSeatsChanged, this, &CheckOutScreenState::changed);
    connect(m_checkout.get(), &CheckOutController::isBookingChanged, this, &CheckOutScreenState::changed);
    connect(m_checkout.get(), &CheckOutController::isPayingChanged, this, &CheckOutScreenState::changed);
    connect(m_checkout.get(), &CheckOutController::isReturnTripChanged, this, &CheckOutScreenState::changed);
    connect(m_checkout.get(), &CheckOutController::isSecondLegChanged, this, &CheckOutScreenState::changed);
    connect(m_checkout.get(), &CheckOutController::savedFirstLegChanged, this, &CheckOutScreenState::changed);
    // The settings controller is looked up but not created here; without one there is simply no
    // locale signal to follow.
    if (const auto settings = registry.find<SettingController>())
        connect(settings.get(), &SettingController::localeApplied, this, &CheckOutScreenState::changed);
    m_profileRetry.setSingleShot(true);
    if (const auto &profile = m_checkout->profileController()) {
        connect(profile.get(), &ProfileController::isLoadedChanged, this, &CheckOutScreenState::changed);
        connect(profile.get(), &ProfileController::profileInfoChanged, this, &CheckOutScreenState::changed);
        // A failed load starts the single-shot timer, whose timeout asks for the profile again.
        // Another failure ends in the same signal and arms the timer once more, so retries go on
        // at that interval until the profile is loaded or the screen is gone.
        connect(profile.get(), &ProfileController::profileFinished, this, [this] {
            if (const auto &p = m_checkout->profileController(); p && p->loadFailed() && !p->isLoaded())
                m_profileRetry.start(m_profileRetryMs);
        });
        connect(&m_profileRetry, &QTimer::timeout, this, [this] {
            if (const auto &p = m_checkout->profileController())
                p->ensureLoaded();
        });
    }
}

// Copies the trip and the seat hand-off into the shared check-out controller, which may still
// carry values from an earlier trip. `open` runs this before `boardingPoints`, so points carried
// by the trip are in place before missing ones are requested.
void CheckOutScreenState::_initializeControllerData()
{
    CheckOutController &checkout = *m_checkout;
    checkout.setPaymentPlugin(m_paymentPlugin);
    // A hand-off that is not an object is treated as an empty one, which leaves the seat count
    // empty and the subtotal 0.
    const Json handOff = m_seatBookingData.is_object() ? m_seatBookingData : Json::object();
    checkout.setSeatCount(handOff.contains("totalseat") && !handOff["totalseat"].is_null()
                              ? JsonRead::textForm(handOff["totalseat"])
                              : QString());
    checkout.setSubtotal(numberAt(handOff, "totalprice"));
    checkout.setCompanyId(m_trip.companyId);
    checkout.setTripRoundTripDiscount(m_trip.roundTripDiscount);
    // The earlier id has to be read before `setTripId` overwrites it, since the comparison below
    // decides whether the stand choice survives.
    const QString earlierTrip = checkout.tripId();
    // The preferred id wins whenever it is present, then `tripid`, then an empty string.
    const QString tripId = m_trip.preferredTripId.value_or(m_trip.tripid.value_or(QString())).trimmed();
    checkout.setTripId(tripId);
    m_booking->setStandSubtripId(m_trip.effectiveSubtripId().value_or(QString()));
    // A choice is kept only for the same trip with both stand ids filled in. If the trip id stays
    // "12" but just the boarding stand is set, both sides are cleared, so the passenger does not
    // continue with half a choice.
    if (earlierTrip != tripId || checkout.boardingStandId().isEmpty() || checkout.droppingStandId().isEmpty()) {
        checkout.setSelectedBoardingIndex(-1);
        checkout.setSelectedDroppingIndex(-1);
        checkout.setBoardingStandId(u""_s);
        checkout.setDroppingStandId(u""_s);
    }
    BookingFlowHelper::loadStandPointsFromTrip(*m_booking, m_trip);
    followShownStands();
    const auto form = ControllerRegistry::instance().find<FindTicketController>();
    // Without a search form the booking counts as one-way, which sends `pay` straight to the
    // payment method page.
    checkout.setIsReturnTrip(form && form->isRoundTrip());
    checkout.totalAmountWithVatTex();
    checkout.getData();
    emit changed();
}

// Requests just the lists that are still empty and the stand locations when they are out of date.
// The replies arrive through the controller signals connected in the constructor.
void CheckOutScreenState::boardingPoints()
{
    if (m_booking->boardingPoints().empty())
        m_booking->standBoardingCTR();
    if (m_booking->droppingPoints().empty())
        m_booking->standDroppingCTR();
    if (m_booking->standLocationsOutdated())
        m_booking->standLocationCTR();
}

// Builds the label of one point by looking up its stand's name by id. With stand "7" named
// "Central" and the time "08:30 PM", the result reads "Central (08:30 PM)", with the PM mark and
// the digits in the current language. While no stand matches, for instance before the locations
// are loaded, the name is "Unknown".
QString CheckOutScreenState::pointText(const StandDroppingBoardModel &point, const std::vector<StandLocationModel> &stands)
{
    QString name = u"Unknown"_s;
    const QString standId = point.standId.value_or(u"null"_s);
    for (const StandLocationModel &stand : stands) {
        if (stand.id.value_or(u"null"_s) == standId) {
            name = stand.name.value_or(u"null"_s);
            break;
        }
    }
    QString time = point.time.value_or(u"null"_s);
    // The match is case-sensitive, so just the upper-case marks are translated.
    time.replace(u"AM"_s, CtmStrings::keyAM()).replace(u"PM"_s, CtmStrings::keyPM());
    return name + u" ("_s + AppLocale::shownDigits(time, AppGlobals::currentLanguageCode()) + u")"_s;
}

// The `index` of an item is its position in the controller's list, the same number
// `chooseBoarding` and `chooseDropping` expect back. Sorting or filtering the items here would
// break that link.
QVariantList CheckOutScreenState::itemsOf(const std::vector<StandDroppingBoardModel> &points) const
{
    QVariantList items;
    for (std::size_t i = 0; i < points.size(); ++i)
        items.append(QVariantMap{{u"index"_s, int(i)}, {u"text"_s, pointText(points[i], m_booking->standLocations())}});
    return items;
}

QVariantList CheckOutScreenState::boardingItems() const
{
    return itemsOf(m_booking->boardingPoints());
}

QVariantList CheckOutScreenState::droppingItems() const
{
    return itemsOf(m_booking->droppingPoints());
}

// The stored index can outlast the list it was chosen from, so it is checked against the present
// one; -1 means no point is shown as chosen.
int CheckOutScreenState::boardingShown() const
{
    const int index = m_checkout->selectedBoardingIndex();
    return indexIn(index, m_booking->boardingPoints().size()) ? index : -1;
}

int CheckOutScreenState::droppingShown() const
{
    const int index = m_checkout->selectedDroppingIndex();
    return indexIn(index, m_booking->droppingPoints().size()) ? index : -1;
}

// Index and stand id are stored together, since `hasChosenStands` wants both. An index outside the
// list is ignored and leaves the previous choice untouched. A point without a stand id stores an
// empty id, which later keeps `pay` from going on.
void CheckOutScreenState::chooseBoarding(int index)
{
    const auto &points = m_booking->boardingPoints();
    if (!indexIn(index, points.size()))
        return;
    m_checkout->setSelectedBoardingIndex(index);
    m_checkout->setBoardingStandId(points[std::size_t(index)].standId.value_or(QString()));
    m_checkout->update();
}

// Dropping side of `chooseBoarding`, with the same rules for index and stand id.
void CheckOutScreenState::chooseDropping(int index)
{
    const auto &points = m_booking->droppingPoints();
    if (!indexIn(index, points.size()))
        return;
    m_checkout->setSelectedDroppingIndex(index);
    m_checkout->setDroppingStandId(points[std::size_t(index)].standId.value_or(QString()));
    m_checkout->update();
}

void CheckOutScreenState::followShownStands()
{
    // A stand id without a shown point (the way back's, taken from its
    // outbound) is looked for among this trip's points: shown where the trip
    // stops there, dropped where it does not, so the passenger picks one.
    CheckOutController &c = *m_checkout;
    // One routine serves both sides; the setters are passed in so that boarding and dropping
    // follow identical rules.
    const auto follow = [](const std::vector<StandDroppingBoardModel> &points, int index, const QString &id,
                           const auto &setIndex, const auto &setId) {
        if (points.empty())
            return; // still loading: the choice is judged once they are in
        // No usable index leaves two cases. With -1 the stored id is searched for, and a hit sets
        // the index alone. A stale index, such as 4 in a list of 3, is not searched for: index and
        // id are both cleared.
        if (!indexIn(index, points.size())) {
            const int found = index == -1 ? WayBackStands::pointAt(points, id.trimmed()) : -1;
            if (found >= 0) {
                setIndex(found);
                return;
            }
            // Skips the setters when there is nothing to clear.
            if (index != -1 || !id.isEmpty()) {
                setIndex(-1);
                setId(QString());
            }
            return;
        }
        // With a valid index the shown point decides and the id follows it. If index 1 now points
        // at stand "8" while "5" is stored, the id becomes "8", so the stand that is booked
        // matches the one on screen.
        const QString shown = points[std::size_t(index)].standId.value_or(QString());
        if (shown != id)
            setId(shown);
    };
    follow(m_booking->boardingPoints(), c.selectedBoardingIndex(), c.boardingStandId(),
           [&c](int i) { c.setSelectedBoardingIndex(i); }, [&c](const QString &id) { c.setBoardingStandId(id); });
    follow(m_booking->droppingPoints(), c.selectedDroppingIndex(), c.droppingStandId(),
           [&c](int i) { c.setSelectedDroppingIndex(i); }, [&c](const QString &id) { c.setDroppingStandId(id); });
}

// Checks the ids as well as the shown indexes, because a point may carry no stand id and would
// then look chosen while naming no stand.
bool CheckOutScreenState::hasChosenStands() const
{
    return boardingShown() >= 0 && droppingShown() >= 0 && !m_checkout->boardingStandId().trimmed().isEmpty()
        && !m_checkout->droppingStandId().trimmed().isEmpty();
}

// Lists the rows in display order: a heading without a value, the amounts, a divider entry that
// has no key or value, and the total. With fares of 500 and a tax of 25 the subtotal row shows
// 525; discounts of 30 and 20 are shown as one row of 50. The last amount comes from the
// controller and is not derived from the rows above it.
QVariantList CheckOutScreenState::fareRows() const
{
    const CheckOutController &c = *m_checkout;
    const auto texts = CtmStrings::languageObject();
    const auto row = [](const QString &key, const QString &value) {
        return QVariantMap{{u"key"_s, key}, {u"value"_s, value}};
    };
    return {
        row(orDefault(texts->sideBarFareSummeryTitle, u"Fare Summery"_s), {}),
        row(orDefault(texts->sideBarBaseFareTitle, u"Base Fare"_s), MoneyText::shown(c.chargedFares())),
        row(orDefault(texts->sideBarTaxTitle, u"Tax"_s), MoneyText::shown(c.vat())),
        row(orDefault(texts->sideBarSubTotalAmmountTitle, u"Subtotal Amount"_s),
            MoneyText::shown(c.chargedFares() + c.vat())),
        row(CtmStrings::keySideBarTotalDiscount(), MoneyText::shown(c.offerDiscount() + c.roundTripDiscount())),
        QVariantMap{{u"divider"_s, true}},
        row(CtmStrings::keySideBarTotalAmmount(), MoneyText::shown(c.finalTotalAmount())),
    };
}

// The entry id is known once `open` has pushed the page. The lookup covers an entry that has
// already left the navigator, so a repeated call does nothing.
void CheckOutScreenState::close()
{
    if (m_entryId >= 0 && Navigator::instance().entry(m_entryId))
        Navigator::instance().close(m_entryId);
}

// Leaves the check-out, reporting through `done` whether the passenger may go. Without a payment
// session the page closes at once; with one, the passenger must confirm and the session must end
// successfully first. `done` may be empty.
void CheckOutScreenState::back(ReleaseDone done)
{
    if (m_checkout->sessionId().isEmpty()) {
        close();
        // Leaving the check-out unpaid lets its seats go at once: another
        // passenger may take them, and the seat map shows them free.
        if (m_checkout->holdsSeats() && !m_checkout->isPaying()) {
            // The callback holds the booking controller itself and not this state, because the
            // reply can come after the closed page and its state are gone.
            const auto booking = m_booking;
            m_checkout->requestToSessionEnd([booking](const QString &result) {
                if (result == u"Success"_s && booking->seatHold())
                    booking->seatHold()->stop();
            });
        }
        // The answer does not wait for the seat release, whose result has no influence on leaving.
        if (done)
            done(true);
        return;
    }
    const QPointer<CheckOutScreenState> self(this);
    CtmAlertDialog::ConfirmationOptions options;
    options.cancelText = CtmStrings::keyNo();
    // Declining keeps the session and the page as they are.
    options.onCancel = [done] {
        if (done)
            done(false);
    };
    CtmAlertDialog::showConfirmationDialog(
        CtmStrings::keyPaymentCancelTitle(), CtmStrings::keyPaymentCancelMessage(), CtmStrings::keyYes(),
        [self, done] {
            // The dialog can outlive the screen; the waiting caller still gets its answer.
            if (!self) {
                if (done)
                    done(false);
                return;
            }
            MessageHost::instance().showLoading(CtmStrings::loading());
            self->m_checkout->requestToSessionEnd([self, done](const QString &result) {
                // Comes before the check on `self`, so the loading overlay goes away even when the
                // screen no longer exists.
                MessageHost::instance().hideLoading();
                const bool released = result == u"Success"_s;
                if (self && released) {
                    // Nothing is held any more: its time-out must not end the
                    // seat page the passenger goes back to.
                    self->m_booking->seatHold()->stop();
                    self->close();
                }
                if (done)
                    done(released && self);
            });
        },
        std::move(options));
}

// --- Pay button --------------------------------------------------------------------------------

namespace {
// Converts by writing the record as JSON text and parsing it again with Qt, which gives QML plain
// variant types. A record that is not an object yields an empty map.
QVariantMap variantMapOf(const Json &record)
{
    return QJsonDocument::fromJson(QByteArray::fromStdString(record.dump())).object().toVariantMap();
}
} // namespace

QVariantMap CheckOutScreenState::tripMap() const
{
    return variantMapOf(m_trip.toJson());
}

QVariantMap CheckOutScreenState::handOffMap() const
{
    return variantMapOf(m_seatBookingData.is_object() ? m_seatBookingData : Json::object());
}

// Runs the checks from cheapest to most involved: profile loaded, user signed in, stands chosen,
// passengers complete. The first one that fails ends the attempt with its own outcome, and the
// passenger presses the button again after putting it right.
void CheckOutScreenState::pay(PayDone done)
{
    // One attempt at a time: later steps wait for dialogs and replies, and a second press in
    // between would start another hold or open a second page.
    if (m_paying) {
        if (done)
            done(PayOutcome::Busy);
        return;
    }
    m_paying = true;
    const QPointer<CheckOutScreenState> guard(this);
    // Each outcome has to go through `finish`, which frees the button again; a path that called
    // `done` directly would leave `m_paying` set and turn every later press into `Busy`. The guard
    // protects the flag, while `done` is called even without the screen.
    const auto finish = [guard, done](PayOutcome outcome) {
        if (guard)
            guard->m_paying = false;
        if (done)
            done(outcome);
    };
    const auto &profile = m_checkout->profileController();
    if (!profileReady()) {
        // Starts the load but does not wait for it, so this press ends here and a later one finds
        // the profile ready.
        if (profile)
            profile->ensureLoaded();
        return finish(PayOutcome::ProfileLoading);
    }
    // The profile's user id says who is signed in.
    const std::optional<QString> &userId = profile->profileInfo().user_id;
    if (!userId || userId->trimmed().isEmpty()) {
        Navigator::instance().pushNamed(u"/login"_s);
        return finish(PayOutcome::SignIn);
    }
    if (!hasChosenStands()) {
        CtmAlertDialog::fieldAlertDialog(CtmStrings::alert(), CtmStrings::_getStr(std::nullopt, u"Please Select your pick point and drop point"_s, u"يرجى اختيار نقطة الصعود ونقطة النزول"_s));
        return finish(PayOutcome::NoStands);
    }
    const QPointer<CheckOutScreenState> self(this);
    _ensurePassengerInfo([self, finish](bool enough) {
        if (!self)
            return;
        if (!enough)
            return finish(PayOutcome::NoPassengers);
        const CheckOutController &checkout = *self->m_checkout;
        // A one-way trip and the second leg of a round trip go to payment. The first leg of a
        // round trip is held and stored instead, so that the way back can be picked before paying.
        if (!checkout.isReturnTrip() || checkout.isSecondLeg()) {
            PaymentMethodSelectionState::open(self->tripMap(), self->handOffMap());
            return finish(PayOutcome::PaymentMethod);
        }
        self->holdFirstLeg(finish);
    });
}

// Answers at once when the passenger data suffices; otherwise it opens the member entry and checks
// again when that returns. `done` is called without a test and must not be empty.
void CheckOutScreenState::_ensurePassengerInfo(std::function<void(bool)> done)
{
    const auto enough = [this] {
        const auto &profile = m_checkout->profileController();
        // With no profile controller an empty profile is used, so the check rests on the booking's
        // own passengers.
        return BookingFlowHelper::hasRequiredPassengerInfo(*m_booking, profile ? profile->profileInfo()
                                                                               : ProfileInfoModel());
    };
    if (enough())
        return done(true);
    // Sets the ticket count to the number of selected seats before the member entry opens.
    m_booking->setTicketCount(m_booking->selectedSeatCount());
    const QPointer<CheckOutScreenState> self(this);
    m_booking->addMembers([self, enough, done] {
        if (!self)
            return;
        emit self->changed();
        if (enough())
            return done(true);
        CtmAlertDialog::fieldAlertDialog(CtmStrings::alert(),
                                         CtmStrings::keyNoPassengersSelected() + u" "_s + CtmStrings::addMember() + u"."_s);
        done(false);
    });
}

// Chains four steps, each started by the reply to the one before: hold the seats, store the first
// leg, search the way back, open its results. A refused hold ends in `HoldRefused`; once the leg
// is stored, a search that cannot run or brings nothing usable ends in `FirstLegStored`. `done`
// must not be empty, as it is called unchecked.
void CheckOutScreenState::holdFirstLeg(PayDone done)
{
    const QPointer<CheckOutScreenState> self(this);
    m_checkout->holdSeatsForTrip(m_trip, m_seatBookingData, [self, done](bool held) {
        if (!self)
            return;
        if (!held)
            return done(PayOutcome::HoldRefused);
        // Built after the hold has succeeded, so a refused hold leaves no first leg in the store.
        const Json record = self->m_checkout->firstLegRecord(self->m_trip);
        FirstLegStore::saveForCurrentBooking(record, [self, done](const QString &) {
            if (!self)
                return;
            const auto form = ControllerRegistry::instance().find<FindTicketController>();
            // The search needs both location ids; without them the chain stops with the leg
            // already stored.
            if (!form || !form->fromLocationId() || !form->toLocationId())
                return done(PayOutcome::FirstLegStored);
            // Falls back to the departure date when no valid return date was entered.
            const QDateTime day = form->returnDate().isValid() ? form->returnDate() : form->departDate();
            const QString dateText = DateHelper::fullDateTimeText(day);
            // The way back: from where the first leg goes to where it started.
            const Json request = {{"pick_location_id", form->toLocationId()->toStdString()},
                                  {"drop_location_id", form->fromLocationId()->toStdString()},
                                  {"journeydate", dateText.toStdString()}};
            // Names are swapped just like the ids in the request: an outbound from A to B is
            // searched and titled as B to A.
            const QString fromName = form->toName();
            const QString toName = form->fromName();
            // Captures copies and not the state, so the results page can open even if this screen
            // has been closed meanwhile.
            self->m_booking->findTicketsTripCTR(request, [done, fromName, toName, dateText, request](bool applied) {
                if (!applied)
                    return done(PayOutcome::FirstLegStored);
                TripResultsPageState::open(fromName, toName, dateText, request);
                done(PayOutcome::ReturnSearch);
            });
        });
    });
}

// --- Screen ------------------------------------------------------------------------------------

const QUrl &CheckOutScreenState::page()
{
    static const QUrl url(u"qrc:/qml/pages/check_out/CheckOutScreen.qml"_s);
    return url;
}

// Creates the state, pushes its page and returns the state. The caller supplies the trip twice, as
// a model for the state and as a map for QML; the hand-off is passed to QML as received and parsed
// separately for the state.
std::shared_ptr<CheckOutScreenState> CheckOutScreenState::open(std::shared_ptr<CardGatewayClient> paymentPlugin,
                                                               FindTicketListModel trip, const QVariantMap &tripMap,
                                                               const QVariantMap &seatBookingData)
{
    Json handOff = Json::object();
    try {
        handOff = JsonRead::parse(QJsonDocument::fromVariant(seatBookingData).toJson(QJsonDocument::Compact).toStdString());
    } catch (const std::exception &) {
        // An unreadable hand-off counts as an empty one: no seats, no fare.
    }
    auto state = std::make_shared<CheckOutScreenState>(paymentPlugin, std::move(trip), std::move(handOff));
    // The page properties are raw pointers, so the route entry holds these shared pointers to keep
    // the objects alive while it exists.
    std::vector<std::shared_ptr<QObject>> keep{state};
    if (paymentPlugin)
        keep.push_back(paymentPlugin);
    const int id = Navigator::instance().push(RouteSpec{
        page(),
        {{u"paymentPlugin"_s, QVariant::fromValue<QObject *>(paymentPlugin.get())},
         {u"trip"_s, tripMap},
         {u"seatBookingData"_s, seatBookingData},
         {u"pageState"_s, QVariant::fromValue<QObject *>(state.get())}},
        std::move(keep)});
    // Must be set before `close` can work, since a negative id makes it return without closing.
    state->setEntryId(id);
    const QPointer<CheckOutScreenState> self(state.get());
    // The system back follows the back arrow: over an open payment session it asks first.
    Navigator::instance().setBackHandler(id, [self] {
        if (self)
            self->back();
    });
    // Filling the controllers waits until a frame has passed, and the weak pointer covers a page
    // closed before that. The order matters: the trip's own points are loaded first, then missing
    // ones are requested.
    FrameScheduler::afterNextFrame(state.get(), [self] {
        if (!self)
            return;
        self->_initializeControllerData();
        self->boardingPoints();
        if (const auto &profile = self->m_checkout->profileController())
            profile->ensureLoaded();
    });
    return state;
}

QString CheckOutScreenState::title() const { return CtmStrings::paymentSystemTitle(); }
QString CheckOutScreenState::boardingCaption() const { return CtmStrings::bookingPageBoardingTitle(); }
QString CheckOutScreenState::droppingCaption() const { return CtmStrings::bookingPageDroppingTitle(); }
QString CheckOutScreenState::boardingLabel() const { return CtmStrings::keySelectBoardingPoint(); }
QString CheckOutScreenState::droppingLabel() const { return CtmStrings::keySelectDroppingPoint(); }
QString CheckOutScreenState::addMemberText() const { return CtmStrings::addMember(); }

// Empty once less than one second is left, which lets the page drop the badge.
QString CheckOutScreenState::holdBadge() const
{
    return m_booking->remainingSeconds() >= 1 ? m_checkout->formattedTime() : QString();
}

// Gives a text during the last ten minutes of the hold: 600 seconds return an empty string, 599
// the warning. The remaining time replaces the first "%s"; a translation without that mark is
// shown unchanged.
QString CheckOutScreenState::holdWarning() const
{
    if (m_booking->remainingSeconds() >= 600)
        return {};
    QString text = CtmStrings::keyReservedSeatsWarning();
    const int at = text.indexOf(u"%s"_s);
    if (at >= 0)
        text.replace(at, 2, m_checkout->formattedTime());
    return text;
}

// Both lists must have points, since a choice needs one of each.
bool CheckOutScreenState::showStands() const
{
    return !m_booking->boardingPoints().empty() && !m_booking->droppingPoints().empty();
}

// Counts the selected seats, not the passengers entered so far.
QString CheckOutScreenState::passengersHeading() const
{
    const QString count = QString::number(m_booking->selectedSeatCount());
    return CtmStrings::keyPassengersCount() + u" ("_s + AppLocale::shownDigits(count, AppGlobals::currentLanguageCode())
        + u")"_s;
}

// Shows the first passenger's name and, from two passengers on, how many seats remain besides that
// one: three passengers on three seats read as the first name followed by "+2".
QString CheckOutScreenState::passengerSummary() const
{
    const auto &passengers = m_booking->passengers();
    if (passengers.empty())
        return {};
    QString text = passengers.front().name.value_or(QString());
    if (passengers.size() >= 2)
        text += u" +"_s
            + AppLocale::shownDigits(QString::number(m_booking->selectedSeatCount() - 1),
                                     AppGlobals::currentLanguageCode());
    return text;
}

// Uses the same condition as `pay` for choosing between payment and the first-leg hold. Both must
// change together, or the button would announce a different step from the one it takes.
QString CheckOutScreenState::payLabel() const
{
    return !m_checkout->isReturnTrip() || m_checkout->isSecondLeg() ? CtmStrings::makePayment()
                                                                     : CtmStrings::keyRoundTrip();
}

// Reflects the check-out controller's paying state, which is separate from the `m_paying` flag
// that guards `pay`.
bool CheckOutScreenState::busy() const
{
    return m_checkout->isPaying();
}

bool CheckOutScreenState::profileReady() const
{
    const auto &profile = m_checkout->profileController();
    return profile && profile->isLoaded();
}

// Opens the member entry on request with the ticket count set as in `_ensurePassengerInfo`, but
// without checking afterwards whether the data suffices; `pay` does that.
void CheckOutScreenState::addMembers()
{
    m_booking->setTicketCount(m_booking->selectedSeatCount());
    const QPointer<CheckOutScreenState> self(this);
    m_booking->addMembers([self] {
        if (self)
            emit self->changed();
    });
}
