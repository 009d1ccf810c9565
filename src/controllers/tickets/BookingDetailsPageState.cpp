/*
 * Backs the booking details screen: it fetches the booking, prepares and shares its PDF ticket,
 * and turns the raw fields into display texts. The getters read through current(), so one
 * changed() after a fetch refreshes them all. A fetch that succeeds replaces m_fetched and then
 * queues the drawing of the PDF; one that fails leaves the booking on screen as it was. Replies,
 * timers and sheets may finish after the page has closed, so their callbacks check a QPointer
 * before touching the state.
 */
#include "BookingDetailsPageState.h"

#include "Utils/DateHelper.h"

#include "TicketCancellationSheet.h"
#include "TicketFile.h"
#include "TicketInvoice.h"
#include "TicketInvoiceState.h"

#include "common/AppGlobals.h"
#include "common/AppLocale.h"
#include "common/CtmStrings.h"
#include "common/MoneyText.h"
#include "common/RestApiStatus.h"
#include "controllers/booking/BookingController.h"
#include "controllers/company_info/CompanyInfoController.h"
#include "models/JsonRead.h"
#include "platform/ControllerRegistry.h"
#include "platform/MessageHost.h"
#include "platform/Navigator.h"
#include "platform/ShareSheet.h"
#include "repository/Repository.h"
#include "services/PassengerTicketFilters.h"

#include <QFileInfo>
#include <QLocale>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

// A missing value and an empty one are treated alike; a text of blanks only is kept as it is.
QString orText(const std::optional<QString> &value, const QString &fallback)
{
    return value && !value->isEmpty() ? *value : fallback;
}

// Missing, blank or non-numeric text counts as 0, so "12.50" gives 12.5 and "abc" gives 0. Use
// MoneyText::parse where an unknown amount must be told apart from zero.
double amountOf(const std::optional<QString> &text)
{
    bool ok = false;
    const double value = text.value_or(QString()).trimmed().toDouble(&ok);
    return ok ? value : 0.0;
}

void snack(const QString &message, const QColor &background, int ms = 3000)
{
    MessageHost::SnackBar bar;
    bar.kind = MessageHost::SnackBar::Kind::Plain;
    bar.message = message;
    bar.background = background;
    bar.durationMs = ms;
    MessageHost::instance().showSnackBar(bar);
}

} // namespace

BookingDetailsPageState::BookingDetailsPageState(BookingHistoryModel opened, QObject *parent)
    : QObject(parent)
    , m_opened(std::move(opened))
{
    auto &registry = ControllerRegistry::instance();
    m_companyInfo = registry.putIfAbsent<CompanyInfoController>([] { return std::make_shared<CompanyInfoController>(); });
    m_booking = registry.putIfAbsent<BookingController>([] { return std::make_shared<BookingController>(); });
    // The booking controller is shared through the registry, so its updates are passed on as
    // changed() and the bindings are read again.
    connect(m_booking.get(), &BookingController::updated, this, &BookingDetailsPageState::changed);
    // The history is read again after a cancellation; a leg of a return trip
    // reads itself again with it, so a cancelled other leg reads cancelled here.
    connect(m_booking.get(), &BookingController::bookingHistoryListChanged, this, [this] {
        if (hasOtherLeg())
            fetchTicketDetails();
    });
    fetchTicketDetails();
}

BookingDetailsPageState::~BookingDetailsPageState()
{
    TicketFile::remove(m_sharedFile);
}

void BookingDetailsPageState::fetchTicketDetails()
{
    // The id comes from m_opened and not from current(), so a reply can never change which booking
    // later fetches ask for.
    const QString id = m_opened.bookingId.value_or(QString());
    // Without an id nothing can be asked for; loading still has to end, so that the page settles
    // on the booking it was opened with.
    if (id.isEmpty()) {
        m_loading = false;
        emit changed();
        return;
    }
    QPointer<BookingDetailsPageState> self(this);
    Repository::getTicketDetailsRep(id, this, [self](HttpResult r) {
        if (!self)
            return;
        // Each way out of the reply goes through here, or the page would stay in its loading
        // state. Capturing self by reference is sound only because finish runs inside this
        // callback and is never stored. m_loading is not raised again by a later fetch, which
        // therefore replaces the details in place.
        const auto finish = [&self] {
            self->m_loading = false;
            emit self->changed();
        };
        // A failed request shows no message; the booking already on screen stays.
        if (!r || r->statusCode != 200)
            return finish();
        nlohmann::ordered_json body;
        try {
            body = RestApiStatus::decodeBody(*r, u"ticket details"_s);
        } catch (...) {
            return finish();
        }
        // The object test has to come first, since value() throws on any other JSON type. A
        // missing "status" becomes null, which does not equal "success", and so counts as a
        // failure.
        if (!body.is_object() || body.value("status", nlohmann::ordered_json()) != "success" || !body.contains("data")
            || body["data"].is_null())
            return finish();
        // When fromJson throws, the assignment is not reached and m_fetched keeps its earlier
        // record. This is the one fetch failure the passenger is told about.
        try {
            self->m_fetched = BookingHistoryModel::fromJson(body["data"]);
        } catch (const std::exception &e) {
            snack(CtmStrings::_getStr(std::nullopt, u"Data parsing error: "_s, u"خطأ في قراءة البيانات: "_s) + QString::fromStdString(JsonRead::reason(e)), QColor(0xF44336));
            return finish();
        }
        // The details are announced before the ticket is queued, so a ticket that cannot be drawn
        // does not hold them back.
        finish();
        self->preGeneratePdf();
    });
}

void BookingDetailsPageState::preGeneratePdf()
{
    // Later on the event loop, so the details show before the ticket is drawn.
    QPointer<BookingDetailsPageState> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self)
            return;
        // Drawn from current() at the time the timer fires. When it yields nothing, m_pdf is left
        // alone, and sharePdf() builds the ticket itself if there is still none.
        auto pdf = TicketInvoice::generatePdf(self->current());
        if (!pdf)
            return;
        self->m_pdf = *pdf;
        emit self->changed();
    });
}

void BookingDetailsPageState::viewPdf()
{
    // m_pdf may still be empty here, so the booking is handed over along with it.
    TicketInvoiceState::open(current(), m_pdf);
}

void BookingDetailsPageState::sharePdf()
{
    // One share at a time. Every end of a share has to clear m_sharing, or the button would do
    // nothing from then on.
    if (m_sharing)
        return;
    m_sharing = true;
    MessageHost::instance().showLoading(u"Preparing PDF..."_s);
    // This captures a bare `this`, so the share callback below must check self before it calls
    // fail().
    const auto fail = [this] {
        MessageHost::instance().hideLoading();
        m_sharing = false;
        snack(CtmStrings::_getStr(std::nullopt, u"Error sharing PDF"_s, u"تعذرت مشاركة ملف PDF"_s), QColor(0x323232), 4000);
        emit shareFinished(false);
    };
    QByteArray bytes;
    if (m_pdf) {
        bytes = *m_pdf;
    } else {
        auto built = TicketInvoice::generatePdf(current());
        if (!built)
            return fail();
        bytes = *built;
    }
    const QString id = current().bookingId.value_or(QString());
    // The same id can lead to the same path as the share before. The comparison below then keeps
    // the file just written from being removed as the old one.
    const auto path = TicketFile::write(id, bytes);
    if (!path)
        return fail();
    // The file of a share before this one goes: one file a screen.
    if (m_sharedFile != *path)
        TicketFile::remove(m_sharedFile);
    m_sharedFile = *path;
    // The loading notice goes before the share sheet opens, as the wait from here on is for the
    // passenger.
    MessageHost::instance().hideLoading();
    QPointer<BookingDetailsPageState> self(this);
    const QString subject = u"Booking Ticket - "_s + id;
    ShareSheet::current().share({*path, TicketFile::safeName(id), subject, subject},
                                [self, fail](bool shared, const QString &error) {
                                    if (!self)
                                        return;
                                    // A cancelled save dialog is the passenger's choice, not a fault.
                                    if (!shared && !error.isEmpty())
                                        return fail();
                                    // Reached on success and on a cancel. A cancel has `shared`
                                    // false and an empty error, and reports shareFinished(false)
                                    // without a message.
                                    self->m_sharing = false;
                                    if (!shared) {
                                        emit self->shareFinished(false);
                                        return;
                                    }
                                    snack(CtmStrings::documentSharedSuccessfully(), QColor(0x4CAF50));
                                    emit self->shareFinished(true);
                                });
}

void BookingDetailsPageState::openOtherLeg()
{
    const QString other = otherLegBookingId();
    if (other.isEmpty())
        return;
    // Opened from the other leg's page: back to it, so that going from leg
    // to leg does not pile pages up.
    if (m_openedFrom && m_openedFrom->bookingId() == other) {
        Navigator::instance().pop();
        return;
    }
    // The summary of the leg carried by this booking fills the new page until its own fetch
    // answers. The id is set explicitly because that fetch, started in the constructor, depends on
    // it.
    BookingHistoryModel leg = current().otherLeg ? current().otherLeg->asBooking() : BookingHistoryModel();
    leg.bookingId = other;
    auto state = std::make_shared<BookingDetailsPageState>(leg);
    // Lets the new page go back here instead of pushing again. It is a weak pointer, so it reads
    // null if this page is destroyed first.
    state->m_openedFrom = this;
    // The QML property is a bare QObject pointer; the shared pointer passed last hands ownership
    // to the navigator, as the local one ends with this method.
    Navigator::instance().push({QUrl(u"qrc:/qml/pages/booking_process/BookingHistoryDetailsPage.qml"_s),
                                {{u"pageState"_s, QVariant::fromValue<QObject *>(state.get())}},
                                {state}});
}

QString BookingDetailsPageState::paidLabel() const
{
    return hasOtherLeg() ? CtmStrings::keyPaidThisJourney() : CtmStrings::bAmount();
}

QString BookingDetailsPageState::otherLegTitle() const
{
    if (!hasOtherLeg())
        return {};
    // The title names the other leg: when this booking is the way back, the other one is the
    // outbound journey.
    return current().isWayBack() ? CtmStrings::keyOutboundJourney() : CtmStrings::keyReturnJourney();
}

QString BookingDetailsPageState::otherLegRoute() const
{
    const auto &leg = current().otherLeg;
    // Both names are needed; with only one known, no half-filled route is shown.
    if (!leg || !leg->pickLocationName || !leg->dropLocationName)
        return {};
    return CtmStrings::keyJourneyRoute().arg(*leg->pickLocationName, *leg->dropLocationName);
}

QString BookingDetailsPageState::otherLegWhen() const
{
    const auto &leg = current().otherLeg;
    if (!leg || !leg->journeydata || leg->journeydata->trimmed().isEmpty())
        return {};
    // The time at the boarding stand is preferred, with the leg's start time as the fallback. If
    // both are missing, the date stands alone.
    const QString time = orText(leg->pickStandTime, leg->startime.value_or(QString())).trimmed();
    const QString day = dateTextOf(leg->journeydata);
    return time.isEmpty() ? day : day + u"  "_s + localizeTime(time);
}

QString BookingDetailsPageState::otherLegStatus() const
{
    const auto &leg = current().otherLeg;
    return leg ? statusTextOf(leg->asBooking()) : QString();
}

QString BookingDetailsPageState::otherLegPaidText() const
{
    const auto &leg = current().otherLeg;
    // An amount that cannot be parsed gives an empty text, unlike paidText(), which shows it as
    // zero.
    return leg && MoneyText::parse(leg->paidamount) ? MoneyText::shownText(leg->paidamount) : QString();
}

QString BookingDetailsPageState::bothLegsPaidText() const
{
    const auto &leg = current().otherLeg;
    const auto other = leg ? MoneyText::parse(leg->paidamount) : std::nullopt;
    const auto own = MoneyText::parse(current().paidamount);
    // With 150 paid for this leg and 200 for the other, the total is 350. If either amount cannot
    // be read there is no total, because a partial sum would look like the whole charge.
    return other && own ? MoneyText::shown(*own + *other) : QString();
}

void BookingDetailsPageState::openCancelTicket()
{
    QPointer<BookingDetailsPageState> self(this);
    // After a cancellation this page reads its booking again and the shared history is reloaded
    // too. On a leg of a return trip, the history's change signal then triggers a further fetch
    // here.
    const auto reload = [self] {
        if (!self)
            return;
        self->fetchTicketDetails();
        if (auto booking = ControllerRegistry::instance().find<BookingController>())
            booking->bookingHistoryCTR();
    };
    TicketCancellationSheet::show(reload, current(), reload);
}

QString BookingDetailsPageState::statusText() const
{
    return statusTextOf(current());
}

QString BookingDetailsPageState::statusTextOf(const BookingHistoryModel &b)
{
    // One wording for the chip, the other leg's card and the ticket.
    return TicketInvoice::statusText(b);
}

QColor BookingDetailsPageState::statusColor() const
{
    // The order sets the priority: refund before cancellation, cancellation before payment. A
    // booking with refund "1", cancel_status "1" and payment status "paid" therefore gets the
    // refund colour. Payment status is compared in upper case, so "paid" and "PAID" match.
    const auto &b = current();
    if (b.refund == u"1"_s)
        return QColor(0xFF9800);
    if (b.cancel_status == u"1"_s)
        return QColor(0xF44336);
    if (b.payment_status.value_or(QString()).toUpper() == u"PAID")
        return QColor(0x4CAF50);
    return Qt::white;
}

bool BookingDetailsPageState::statusStrong() const
{
    // Compares the displayed words, not the raw fields, so the texts here must remain the ones
    // TicketInvoice::statusText returns. A booking that shows any other payment status is not
    // strong.
    const QString text = statusText();
    return text == CtmStrings::keyRefunded() || text == CtmStrings::keyCancelled() || text == CtmStrings::keyPaid();
}

bool BookingDetailsPageState::amountsDiffer() const
{
    // Compared as numbers, so "200" and "200.00" do not differ. A missing amount counts as 0 and
    // does differ from a paid 50.
    return amountOf(current().price) != amountOf(current().paidamount);
}

QString BookingDetailsPageState::priceText() const
{
    return MoneyText::shown(amountOf(current().price));
}

QString BookingDetailsPageState::paidText() const
{
    return MoneyText::shown(amountOf(current().paidamount));
}

bool BookingDetailsPageState::refundShown() const
{
    // The refund flag alone is not enough; without a readable amount the line stays hidden.
    return current().refund == u"1"_s && MoneyText::parse(current().refund_amount).has_value();
}

QString BookingDetailsPageState::refundText() const
{
    // What came back, not what was paid: a fee may have been kept.
    return refundShown() ? CtmStrings::ticketsCancelRefund() + u": "_s + MoneyText::shownText(current().refund_amount)
                         : QString();
}

QString BookingDetailsPageState::journeyDateText() const
{
    return dateTextOf(current().journeydata);
}

QString BookingDetailsPageState::dateTextOf(const std::optional<QString> &journey)
{
    if (!journey || journey->trimmed().isEmpty())
        return u"N/A"_s;
    // A blank between date and time is turned into the "T" of the ISO form: "2026-12-18 08:30:00"
    // becomes "2026-12-18T08:30:00". Only the first blank is replaced.
    QString iso = journey->trimmed();
    if (const qsizetype blank = iso.indexOf(u' '); blank >= 0)
        iso[blank] = u'T';
    QDate day = QDateTime::fromString(iso, Qt::ISODateWithMs).date();
    // Second try, on the unaltered text, for a value that did not read as a date with a time. If
    // this fails as well, as for "18/12/2026", the text is shown as it came.
    if (!day.isValid())
        day = QDate::fromString(journey->trimmed(), Qt::ISODate);
    // Dated as every other screen dates a day ("18 Dec, 2026").
    return day.isValid() ? DateHelper::displayDate(day, AppGlobals::currentLanguageCode()) : journey->trimmed();
}

QString BookingDetailsPageState::pickName() const
{
    return orText(current().pickLocationName, u"Pick Location"_s);
}

QString BookingDetailsPageState::dropName() const
{
    return orText(current().dropLocationName, u"Drop Location"_s);
}

QString BookingDetailsPageState::companyName() const
{
    return orText(current().companyName, u"N/A"_s);
}

QString BookingDetailsPageState::facility() const
{
    return orText(current().facility, u"N/A"_s);
}

QStringList BookingDetailsPageState::seatChips() const
{
    // A seat "12" of class "VIP" becomes "12 (VIP)" in English, and just "12" without a class. A
    // booking without a seat list gives no chips.
    QStringList chips;
    if (const auto &seats = current().seatWithClass) {
        for (const auto &seat : *seats) {
            const QString number =
                AppLocale::shownSeat(seat.seatnumber.value_or(QString()).trimmed(), AppGlobals::currentLanguageCode());
            chips << (seat.seatclass && !seat.seatclass->isEmpty() ? number + u" ("_s + *seat.seatclass + u")"_s
                                                                   : number);
        }
    }
    return chips;
}

QString BookingDetailsPageState::seatNumbers() const
{
    // The service lists them as "11,12": shown as a list in the language,
    // "١١، ١٢" in Arabic.
    const QString language = AppGlobals::currentLanguageCode();
    QStringList seats;
    // Empty parts are dropped, so "11,,12" gives two seats. A missing text becomes "N/A" before
    // the split, while one made only of commas leaves the list empty and gets its "N/A" below.
    for (const QString &seat : orText(current().seatnumber, u"N/A"_s).split(u',', Qt::SkipEmptyParts))
        seats << AppLocale::shownSeat(seat.trimmed(), language);
    return seats.isEmpty() ? u"N/A"_s : seats.join(AppLocale::comma(language) + u' ');
}

QString BookingDetailsPageState::totalSeat() const
{
    return AppLocale::shownDigits(orText(current().totalseat, u"N/A"_s), AppGlobals::currentLanguageCode());
}

bool BookingDetailsPageState::showCancel() const
{
    return PassengerTicketFilters::showCancelButton(current());
}

QString BookingDetailsPageState::localizeTime(const QString &time)
{
    static const QRegularExpression am(u"am"_s, QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression pm(u"pm"_s, QRegularExpression::CaseInsensitiveOption);
    // The markers are matched anywhere, even inside a word, so pass times only. "08:30 PM" has its
    // "PM" swapped for the app's word; "14:05" has no marker and goes straight to the digit step,
    // which comes last and covers the whole text.
    QString text = time;
    text.replace(am, CtmStrings::keyAM());
    text.replace(pm, CtmStrings::keyPM());
    return AppLocale::shownDigits(text, AppGlobals::currentLanguageCode());
}
