/*
 * Feeds a list view with one row per booking, turning raw booking fields into display values at
 * the moment a role is read. Rows, tab flag and reference day are replaced together by one call,
 * and nothing else changes them. Both cancellation roles are judged against that stored day, so a
 * new day shows only after the tickets are set again.
 */
#include "TicketCardsModel.h"

#include "common/ApiURL.h"
#include "common/AppGlobals.h"
#include "common/AppLocale.h"
#include "common/MoneyText.h"
#include "platform/DeploymentSettings.h"
#include "services/PassengerTicketFilters.h"

#include <QLocale>

using namespace Qt::StringLiterals;

void TicketCardsModel::setTickets(std::vector<BookingHistoryModel> tickets, bool upcomingTab, const QDate &today)
{
    beginResetModel();
    m_tickets = std::move(tickets);
    m_upcomingTab = upcomingTab;
    m_today = today;
    endResetModel();
    // Sent after the reset has ended, so a handler reads the new size; it fires even when the size
    // is unchanged.
    emit countChanged();
}

int TicketCardsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_tickets.size());
}

QString TicketCardsModel::journeyDateText(const std::optional<QString> &journey)
{
    if (!journey || journey->trimmed().isEmpty())
        return {};
    const QString text = journey->trimmed();
    QString iso = text;
    // Only the first blank is replaced: "2026-03-05 14:30:00" becomes "2026-03-05T14:30:00", which
    // the ISO parser reads.
    if (const qsizetype blank = iso.indexOf(u' '); blank >= 0)
        iso[blank] = u'T';
    QDate day = QDateTime::fromString(iso, Qt::ISODateWithMs).date();
    // The second try uses the trimmed text with its blank intact, not the altered copy.
    if (!day.isValid())
        day = QDate::fromString(text, Qt::ISODate);
    if (!day.isValid())
        return text;
    const QString language = AppGlobals::currentLanguageCode();
    return AppLocale::localeFor(language).toString(day, u"dd MMM"_s + AppLocale::comma(language) + u" yyyy"_s);
}

QString TicketCardsModel::logoOf(const BookingHistoryModel &ticket)
{
    if (ticket.company_logo && !ticket.company_logo->trimmed().isEmpty())
        return ticket.company_logo->trimmed();
    return DeploymentSettings::instance().serviceOrigin()
        + u"booking_service/public/image/websetting/default_operator_logo.png"_s;
}

QVariant TicketCardsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= int(m_tickets.size()))
        return {};
    const auto &t = m_tickets[std::size_t(index.row())];
    const auto orText = [](const std::optional<QString> &v, const QString &fallback) {
        // An empty string counts as missing here, but one of blanks only is shown as it is.
        return v && !v->isEmpty() ? *v : fallback;
    };
    switch (role) {
    case BookingIdRole:
        return t.bookingId.value_or(QString());
    case CompanyNameRole:
        return orText(t.companyName, u"Bus Operator"_s);
    case LogoRole:
        return logoOf(t);
    case BadgeRole:
        return PassengerTicketFilters::showCancellableBadge(t, m_today);
    case DateTextRole:
        return journeyDateText(t.journeydata);
    case FromRole:
        return orText(t.pickLocationName, u"Origin"_s);
    case ToRole:
        return orText(t.dropLocationName, u"Destination"_s);
    case AmountRole:
        // An amount that is absent or does not parse is shown as zero.
        return MoneyText::shown(MoneyText::parse(t.paidamount).value_or(0.0));
    case ShowCancelRole:
        // Unlike the badge, the button also needs the upcoming tab.
        return m_upcomingTab && PassengerTicketFilters::showCancelButton(t, m_today);
    default:
        return {};
    }
}

QHash<int, QByteArray> TicketCardsModel::roleNames() const
{
    // Delegates reach a role by these names, so a new role needs an entry here as well as a case
    // in `data`.
    return {{BookingIdRole, "bookingId"}, {CompanyNameRole, "companyName"}, {LogoRole, "logo"},
            {BadgeRole, "badge"},         {DateTextRole, "dateText"},       {FromRole, "fromName"},
            {ToRole, "toName"},           {AmountRole, "amount"},           {ShowCancelRole, "showCancel"}};
}
