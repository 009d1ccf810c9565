#pragma once

#include "models/BookingHistoryModel.h"

#include <QAbstractListModel>
#include <QDate>
#include <vector>

// The cards of one booking-history tab, in the tab's order, with what each
// card shows already worked out.
class TicketCardsModel : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    enum Role {
        BookingIdRole = Qt::UserRole + 1,
        CompanyNameRole,
        LogoRole,
        BadgeRole,
        DateTextRole,
        FromRole,
        ToRole,
        AmountRole,
        ShowCancelRole,
    };

    using QAbstractListModel::QAbstractListModel;

    void setTickets(std::vector<BookingHistoryModel> tickets, bool upcomingTab, const QDate &today);
    const std::vector<BookingHistoryModel> &tickets() const { return m_tickets; }
    int count() const { return int(m_tickets.size()); }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // "dd MMM, yyyy" of an ISO journey date in the app's language; a date in
    // another form as received; "" when missing.
    static QString journeyDateText(const std::optional<QString> &journey);
    // The operator logo, else the service's default operator logo.
    static QString logoOf(const BookingHistoryModel &ticket);

signals:
    void countChanged();

private:
    std::vector<BookingHistoryModel> m_tickets;
    bool m_upcomingTab = false;
    QDate m_today;
};
