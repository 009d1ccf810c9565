import re
root='/work/wt/i16/src/controllers/booking/'
p=root+'BookingController.h'
s=open(p).read()
s=s.replace('''    Q_PROPERTY(QVariant lastBooking READ lastBookingVariant NOTIFY lastBookingChanged)
''','''    Q_PROPERTY(QVariant lastBooking READ lastBookingVariant NOTIFY lastBookingChanged)
    // The passenger's tickets, each entry the record's JSON map.
    Q_PROPERTY(QVariantList bookingHistoryList READ bookingHistoryVariant NOTIFY bookingHistoryListChanged)
    Q_PROPERTY(int bookingHistoryCount READ bookingHistoryCount NOTIFY bookingHistoryListChanged)
''')
s=s.replace('''    void payLaterTicketBookingCTR(const PayLaterModel &payment);''','''    // `done` (also payLaterFinished) tells whether the service recorded the
    // payment: false for any refusal or failure, and for a reply made moot by
    // a newer request or a reset.
    void payLaterTicketBookingCTR(const PayLaterModel &payment, std::function<void(bool recorded)> done = {});''')
s=s.replace('''    // --- Sign-out ---''','''    // --- The passenger's tickets ---------------------------------------------------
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

    // --- Sign-out ---''')
s=s.replace('''    void payLaterFinished(bool paid);''','''    void payLaterFinished(bool paid);
    void bookingHistoryListChanged();
    // A ticket-list load has ended, its list applied or not.
    void bookingHistoryFinished(bool loaded);''')
s=s.replace('''    quint64 m_payLaterSeq = 0;''','''    quint64 m_payLaterSeq = 0;
    quint64 m_historySeq = 0;''')
s=s.replace('''    std::optional<BookingHistoryModel> m_lastBooking;''','''    std::optional<BookingHistoryModel> m_lastBooking;
    std::vector<BookingHistoryModel> m_bookingHistoryList;''')
s=s.replace('''    void applyPayLater(const HttpResult &result);''','''    bool applyPayLater(const HttpResult &result);''')
open(p,'w').write(s)

p=root+'BookingController.cpp'
s=open(p).read()
# pay later: return bool and callback
old_start = s.index('void BookingController::applyPayLater(const HttpResult &result)')
old_end = s.index('\n}\n', old_start)+3
body = s[old_start:old_end]
body = body.replace('void BookingController::applyPayLater','bool BookingController::applyPayLater')
body = re.sub(r'emit payLaterFinished\((true|false)\);\n(\s*)return;', r'emit payLaterFinished(\1);\n\2return \1;', body)
body = body.replace('''    emit payLaterFinished(true);
}''','''    emit payLaterFinished(true);
    return true;
}''')
s = s[:old_start]+body+s[old_end:]
s=s.replace('''void BookingController::payLaterTicketBookingCTR(const PayLaterModel &payment)
{
    const quint64 call = ++m_payLaterSeq;
    Repository::payLaterBookingRep(payment, this, [this, call](HttpResult result) {
        if (call != m_payLaterSeq)
            return;
        applyPayLater(result);
    });
}''','''void BookingController::payLaterTicketBookingCTR(const PayLaterModel &payment, std::function<void(bool)> done)
{
    const quint64 call = ++m_payLaterSeq;
    Repository::payLaterBookingRep(payment, this, [this, call, done](HttpResult result) {
        if (call != m_payLaterSeq) {
            if (done)
                done(false);
            return;
        }
        const bool recorded = applyPayLater(result);
        if (done)
            done(recorded);
    });
}''')
s=s.replace('''    ++m_payLaterSeq;

    setSelectedOffer(std::nullopt);
    setTripList({});
    setMessage(QString::fromLatin1(initialMessage));
''','''    ++m_payLaterSeq;
    ++m_historySeq;

    setSelectedOffer(std::nullopt);
    setTripList({});
    setMessage(QString::fromLatin1(initialMessage));
    setBookingHistoryList({});
''')
s=s.replace('#include "repository/Repository.h"\n','#include "repository/Repository.h"\n#include "services/PassengerTicketsApi.h"\n#include "common/CtmStrings.h"\n',1)
s += '''
// --- The passenger's tickets ----------------------------------------------------------------------

void BookingController::bookingHistoryCTR(std::function<void(bool)> done)
{
    const quint64 call = ++m_historySeq;
    PassengerTicketsApi::fetchPassengerTickets(this, [this, call, done](Result<PassengerTicketsApi::Tickets> r) {
        const auto finish = [this, &done](bool loaded) {
            emit bookingHistoryFinished(loaded);
            if (done)
                done(loaded);
        };
        if (call != m_historySeq)
            return finish(false);
        if (r) {
            setBookingHistoryList(*r);
            return finish(true);
        }
        if (const auto refusal = r.errorAs<ApiResponseException>()) {
            if (refusal->message() == CtmStrings::ticketsCancelLoginRequired()) {
                Navigator::instance().pushNamed(u"/login"_s);
                return finish(false);
            }
            CtmAlertDialog::apiServerErrorAlertDialog(u"Alert"_s, refusal->message());
            return finish(false);
        }
        debugPrint(u"[API] Ticket list failed: "_s + r.errorDescription());
        CtmAlertDialog::apiServerErrorAlertDialog(u"Alert"_s, RestApiStatus::friendlyError(r.error()));
        finish(false);
    });
}

void BookingController::setBookingHistoryList(std::vector<BookingHistoryModel> tickets)
{
    if (tickets == m_bookingHistoryList)
        return;
    m_bookingHistoryList = std::move(tickets);
    emit bookingHistoryListChanged();
}

QVariantList BookingController::bookingHistoryVariant() const
{
    return variantList(m_bookingHistoryList);
}
'''
open(p,'w').write(s)
