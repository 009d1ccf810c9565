#pragma once

#include "models/CountryWiseAreaModel.h"
#include "models/Offer.h"
#include "platform/Controller.h"

#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariantList>
#include <optional>

class BookingController;
class FindTicketController;

// The home page's offers strip (the first offers of the booking
// controller's list) and the pre-fill of the search form from the offer the
// passenger applied on the offer screens.
class OffersStrip : public Controller
{
    Q_OBJECT
    // At most five: {"index", "description", "codeText", "image"}.
    Q_PROPERTY(QVariantList offers READ offers NOTIFY offersChanged)
    Q_PROPERTY(int count READ count NOTIFY offersChanged)
public:
    static constexpr int shownCount = 5;

    enum class Prefill {
        Search,   // the form holds the offer's search: run it
        NoSearch, // nothing to search (no offer applied, or a location is missing)
    };

    explicit OffersStrip(QObject *parent = nullptr);

    QVariantList offers() const;
    int count() const { return int(offers().size()); }

    Q_INVOKABLE void openOffer(int index);
    Q_INVOKABLE void viewAll();

    // Once after the first frame of a home page: loads the offers when none
    // are loaded, then fills the form from the applied offer. A place the
    // offer names that matches no location leaves that side of the form
    // empty for the passenger to pick, so no unrelated route is searched.
    Prefill prefill();
    // The offer screens have just applied an offer: the next prefill() that
    // cannot search asks the passenger to search (one that can search shows
    // the results instead, with no such plea over them).
    static void offerJustApplied();

    // For the strip: true when the home search should run now.
    Q_INVOKABLE bool prefillAndAsk() { return prefill() == Prefill::Search; }

    // The first location whose lower-case name equals the lower-case name
    // (no trimming); a location without a name never matches.
    static const CountryWiseAreaModel *areaNamed(const QList<CountryWiseAreaModel> &areas, const QString &name);
    // Applies an offer to a form; the same rules as prefill().
    static Prefill applyOffer(const Offer &offer, const QList<CountryWiseAreaModel> &areas,
                              FindTicketController &form);
    // A date, or a date followed by a blank and a time (only the date is
    // kept), as midnight of that day. None for anything else.
    static std::optional<QDateTime> parseOfferDate(const std::optional<QString> &text);

    static const QUrl &offerDetailsScreen();

signals:
    void offersChanged();

private:
    // Follows the booking controller's offers from the first time the strip
    // reads them; the booking controller is created on first use, not here.
    void followBooking(BookingController *booking) const;

    mutable QPointer<BookingController> m_followed;
    static inline bool s_justApplied = false;
};
