#pragma once

#include "TicketCardsModel.h"

#include <QObject>
#include <QQmlParserStatus>
#include <memory>

class BookingController;

// The booking history screen: the shared booking controller's tickets in
// three tabs (Upcoming, Past, Cancelled), the reload (on opening, on a pull
// and after a cancellation) and the bottom bar's taps. Without a session the
// page is replaced by sign-in after its first frame. Any change of the
// controller's list rebuilds the tabs at once.
class BookingHistoryPageState : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    Q_PROPERTY(int bottomIndex READ bottomIndex NOTIFY bottomIndexChanged)
    Q_PROPERTY(QObject *upcoming READ upcoming CONSTANT)
    Q_PROPERTY(QObject *past READ past CONSTANT)
    Q_PROPERTY(QObject *cancelled READ cancelled CONSTANT)
    // For tests: run the page's opening steps when it is created (QML sets it false to drive them itself).
    Q_PROPERTY(bool autoStart MEMBER m_autoStart)

public:
    explicit BookingHistoryPageState(QObject *parent = nullptr);
    ~BookingHistoryPageState() override;

    void classBegin() override {}
    void componentComplete() override;

    Q_INVOKABLE void start();
    Q_INVOKABLE void loadTickets();
    Q_INVOKABLE void onTabChanged(int index);
    Q_INVOKABLE void openDetails(int tab, int row);
    Q_INVOKABLE void openCancel(int tab, int row);

    bool loading() const { return m_loading; }
    int bottomIndex() const { return m_bottomIndex; }
    QObject *upcoming() const { return m_tabs[0]; }
    QObject *past() const { return m_tabs[1]; }
    QObject *cancelled() const { return m_tabs[2]; }
    TicketCardsModel *tab(int index) const { return index >= 0 && index < 3 ? m_tabs[index] : nullptr; }

    // The page of one booking's details.
    static void pushDetails(const BookingHistoryModel &ticket);

signals:
    void loadingChanged();
    void bottomIndexChanged();

private:
    void rebuild();
    const BookingHistoryModel *ticketAt(int tab, int row) const;

    std::shared_ptr<BookingController> m_booking;
    TicketCardsModel *m_tabs[3];
    bool m_loading = true;
    int m_bottomIndex = 1;
    bool m_autoStart = true;
    bool m_started = false;
};
