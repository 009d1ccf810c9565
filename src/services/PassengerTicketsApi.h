#pragma once

#include "models/BookingHistoryModel.h"
#include "models/TicketCancelPreviewData.h"
#include "models/TicketCancelResultData.h"
#include "models/TicketCancelSummary.h"
#include "repository/HttpClient.h"
#include "repository/Result.h"

#include <QObject>
#include <QString>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <utility>
#include <vector>

// The client of the passenger's tickets: the ticket list, the cancellation
// preview of one ticket and the cancellation. It sends its own requests with
// its own header set, outside the Repository, and ends every call either in
// its answer or in a failure the passenger can be shown: an
// ApiResponseException with the text to show, the HTTP client's transport
// failure unchanged, or (list only) the type error of a ticket that cannot
// be read. HTTP status 401 always ends in the sign-in text
// (CtmStrings::ticketsCancelLoginRequired), which callers recognise.
//
// A cancellation counts as done only on the service's explicit yes
// ("status" "success") or its explicit word that the ticket was already
// cancelled; a 404, a body that is not an object or a message that leaves it
// open whether the ticket exists is a failure.
class PassengerTicketsApi
{
public:
    using Json = nlohmann::ordered_json;
    using Tickets = std::vector<BookingHistoryModel>;
    using TicketsDone = std::function<void(Result<Tickets>)>;
    using PreviewDone = std::function<void(Result<TicketCancelPreviewData>)>;
    using CancelDone = std::function<void(Result<TicketCancelResultData>)>;

    // `context` guards `done` as in HttpClient::send.
    static void fetchPassengerTickets(QObject *context, TicketsDone done);
    // Ends in a preview whose canCancel is true, else in the refusal's text.
    static void fetchTicketCancelPreview(const QString &bookingId, const QString &ticketId, QObject *context,
                                         PreviewDone done);
    // `note` is sent trimmed, and only when something is left.
    static void cancelPassengerTicket(const QString &bookingId, const QString &note, const QString &ticketId,
                                      QObject *context, CancelDone done);

    // Booking id and ticket id of a ticket's map, each "" when missing.
    static std::pair<QString, QString> resolveTicketCancelIds(const Json &ticket);
    static std::pair<QString, QString> resolveIdsFromModel(const BookingHistoryModel &ticket);
    static bool previewAmountsChanged(const std::optional<TicketCancelSummary> &earlier,
                                      const std::optional<TicketCancelSummary> &later);
    // "cancel_status" "0", or none, is active; anything else is cancelled.
    static bool isTicketActiveNotCancelled(const BookingHistoryModel &ticket);
    static QString mapBlockReasonToMessage(const std::optional<QString> &serverMessage, int status,
                                           const std::optional<QString> &reason = std::nullopt);
    // The preview's already-cancelled test: a body that is not an object is
    // never taken for one.
    static bool isAlreadyCancelledResponse(const Json &body, int status);
    // The cancellation's "done" test (see the class comment).
    static bool isCancelPostSuccessOrAlreadyDone(const Json &body, int status);
    // Says "already cancelled" without saying "not found".
    static bool messageIndicatesAlreadyCancelled(const QString &text);

    // The tickets address, and the header set of every request.
    static QString ticketsAddress();
    static HttpClient::Headers authHeaders();
    // The body of a reply as JSON; throws ApiResponseException (the sign-in
    // text for 401, else RestApiStatus::decodeBody's texts with `label`).
    static Json decodeOrThrow(const HttpResponse &response, const QString &label);

    // Reading a list reply: the tickets, or a throw as the list call ends.
    static Tickets ticketsFromReply(const Json &body);
    static TicketCancelPreviewData previewFromReply(const Json &body, int status);
    static TicketCancelResultData cancelResultFromReply(const Json &body, int status);

private:
    static void getTickets(bool includePreview, QObject *context, HttpClient::Callback done);
};
