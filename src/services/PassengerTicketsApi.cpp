/*
 * Talks to the booking history service: it lists tickets, previews a cancellation and carries one
 * out. Each request function sends with the shared headers and passes the reply to a matching
 * ...FromReply function, which either returns a model or throws ApiResponseException with text for
 * the passenger. deliver() turns that throw into a failed Result, so callers get their answer
 * through one callback. The reply readers and message rules need no network and work on plain JSON
 * and a status code.
 */
#include "PassengerTicketsApi.h"

#include "common/ApiResponseException.h"
#include "common/ApiURL.h"
#include "common/AppGlobals.h"
#include "common/CtmStrings.h"
#include "common/RestApiStatus.h"
#include "local_store/DBHelper.h"
#include "models/JsonRead.h"
#include "platform/DebugLog.h"

#include <QHttpMultiPart>
#include <QRandomGenerator>
#include <QUrlQuery>

using namespace Qt::StringLiterals;

namespace {

using Json = nlohmann::ordered_json;

const Json &ticketsMember(const Json &object, const char *key)
{
    return JsonRead::firstNonNull(object, {key});
}

// A value's text form; null (or absent) has none.
std::optional<QString> textOf(const Json &value)
{
    if (value.is_null())
        return std::nullopt;
    return JsonRead::textForm(value);
}

// The order of the keys is the order of preference: a null or absent member passes on to the next
// key, and nullopt means none had a value.
std::optional<QString> firstText(const Json &object, std::initializer_list<const char *> keys)
{
    for (const char *key : keys) {
        if (auto text = textOf(ticketsMember(object, key)))
            return text;
    }
    return std::nullopt;
}

// Lets codes and messages be compared whatever their case or surrounding blanks; a missing text
// compares like an empty one.
QString lowerTrimmed(const std::optional<QString> &text)
{
    return text.value_or(QString()).trimmed().toLower();
}

// Letters and digits only, as the Repository's own forms.
std::unique_ptr<QHttpMultiPart> formOf(const QList<QPair<QByteArray, QString>> &fields)
{
    static const char alphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QByteArray boundary = "----BusTicketsBoundary";
    // sizeof counts the terminating zero, hence the minus one: 62 characters, indexes 0 to 61. The
    // boundary comes to 22 + 24 = 46 characters, within the 70 that MIME allows.
    for (int i = 0; i < 24; ++i)
        boundary += alphabet[QRandomGenerator::global()->bounded(int(sizeof(alphabet) - 1))];
    auto form = std::make_unique<QHttpMultiPart>(QHttpMultiPart::FormDataType);
    form->setBoundary(boundary);
    for (const auto &[name, value] : fields) {
        QHttpPart part;
        // The name goes between the quotes without escaping, so it must be a plain word, as the
        // literal names used in cancelPassengerTicket() are. Only the body carries text from
        // outside.
        part.setHeader(QNetworkRequest::ContentDispositionHeader, QByteArray("form-data; name=\"" + name + '"'));
        part.setBody(value.toUtf8());
        form->append(part);
    }
    return form;
}

// The reply readers report refusals by throwing. Running them here keeps the exception in the
// Result, where the caller can inspect it, instead of letting it leave the HTTP callback.
template <typename T>
void deliver(const std::function<void(Result<T>)> &done, const std::function<T()> &work)
{
    try {
        done(Result<T>::success(work()));
    } catch (...) {
        done(Result<T>::failure(std::current_exception()));
    }
}

} // namespace

QString PassengerTicketsApi::ticketsAddress()
{
    return ApiURL::bookingTicketsHistoryGetUrl();
}

HttpClient::Headers PassengerTicketsApi::authHeaders()
{
    const QString language = AppGlobals::currentLanguageCode();
    // Without a stored token the header still goes out as "Bearer " with nothing after it, leaving
    // the refusal to the service.
    return {{u"Accept"_s, u"application/json"_s},
            {u"Authorization"_s, u"Bearer "_s + DBHelper::getToken().value_or(QString())},
            {u"Accept-Language"_s, language},
            {u"Language"_s, language}};
}

PassengerTicketsApi::Json PassengerTicketsApi::decodeOrThrow(const HttpResponse &response, const QString &label)
{
    // Checked before the body is decoded, so a 401 leads to the login message whatever its body
    // holds.
    if (response.statusCode == 401)
        throw ApiResponseException(CtmStrings::ticketsCancelLoginRequired());
    return RestApiStatus::decodeBody(response, label);
}

void PassengerTicketsApi::getTickets(bool includePreview, QObject *context, HttpClient::Callback done)
{
    QUrl url(ticketsAddress());
    if (includePreview) {
        QUrlQuery query;
        query.addQueryItem(u"include_cancellation_preview"_s, u"1"_s);
        url.setQuery(query);
    }
    HttpClient::Request request;
    request.url = url;
    request.headers = authHeaders();
    HttpClient::instance().send(std::move(request), context, std::move(done));
}

// Needs an object whose status is exactly "success"; anything else throws the service's own
// message, then its data text, then the generic error.
PassengerTicketsApi::Tickets PassengerTicketsApi::ticketsFromReply(const Json &body)
{
    if (body.is_object() && ticketsMember(body, "status") == "success") {
        const Json &data = ticketsMember(body, "data");
        // The service can report a rejected token inside a "success" reply, so this must be tested
        // before data that is not an array is taken for an empty list.
        if (data == "token not valid")
            throw ApiResponseException(CtmStrings::ticketsCancelLoginRequired());
        Tickets tickets;
        if (!data.is_array())
            return tickets;
        for (const Json &entry : data) {
            // Entries that are not objects are skipped, so one malformed row does not cost the
            // passenger the whole list.
            if (entry.is_object())
                tickets.push_back(BookingHistoryModel::fromJson(entry));
        }
        return tickets;
    }
    const auto message = firstText(body, {"message", "data"});
    throw ApiResponseException(message.value_or(CtmStrings::ticketsCancelGenericError()));
}

// Sends one request, or two at most. A transport error, a 401 or an undecodable body on the first
// ends the call without a second try.
void PassengerTicketsApi::fetchPassengerTickets(QObject *context, TicketsDone done)
{
    const QString label = u"tickets list"_s;
    getTickets(true, context, [context, done, label](HttpResult first) {
        if (!first)
            return done(Result<Tickets>::failure(first.error()));
        Json body;
        try {
            body = decodeOrThrow(*first, label);
        } catch (...) {
            return done(Result<Tickets>::failure(std::current_exception()));
        }
        // Only an object with a status other than "success", or with no status, leads to the
        // retry. A reply that is not an object goes straight to ticketsFromReply(), which throws
        // for it.
        if (!(body.is_object() && ticketsMember(body, "status") != "success"))
            return deliver<Tickets>(done, [&] { return ticketsFromReply(body); });
        // Services that do not know the preview refuse the whole list: ask
        // once more without it.
        getTickets(false, context, [done, label](HttpResult second) {
            if (!second)
                return done(Result<Tickets>::failure(second.error()));
            // The second reply is final: a refusal here reaches the caller as an error.
            deliver<Tickets>(done, [&] { return ticketsFromReply(decodeOrThrow(*second, label)); });
        });
    });
}

// A preview that is returned always has canCancel set; a blocked one is thrown as a message.
// Callers therefore need not test the flag again.
TicketCancelPreviewData PassengerTicketsApi::previewFromReply(const Json &body, int status)
{
    if (!body.is_object())
        throw ApiResponseException(CtmStrings::ticketsCancelGenericError());
    // Comes before data is examined, so a reply that says the ticket is already cancelled gets
    // that message even when it also carries preview data.
    if (isAlreadyCancelledResponse(body, status))
        throw ApiResponseException(CtmStrings::ticketsCancelAlreadyCancelled());
    const Json &data = ticketsMember(body, "data");
    if (data.is_object()) {
        TicketCancelPreviewData preview = TicketCancelPreviewData::fromJson(data);
        if (preview.canCancel)
            return preview;
        // The preview's reason goes along because mapBlockReasonToMessage() ranks it above the
        // status and the server's text.
        throw ApiResponseException(mapBlockReasonToMessage(textOf(ticketsMember(body, "message")), status, preview.reason));
    }
    throw ApiResponseException(mapBlockReasonToMessage(textOf(ticketsMember(body, "message")), status));
}

void PassengerTicketsApi::fetchTicketCancelPreview(const QString &bookingId, const QString &ticketId,
                                                   QObject *context, PreviewDone done)
{
    QUrl url(ticketsAddress() + u"/cancel-preview"_s);
    QUrlQuery query;
    // QUrlQuery leaves a plus sign as it is, and many servers read that as a space. Encoded
    // beforehand, an id such as "A+1" travels as "A%2B1".
    query.addQueryItem(u"booking_id"_s, QString::fromLatin1(QUrl::toPercentEncoding(bookingId)));
    query.addQueryItem(u"ticket_id"_s, QString::fromLatin1(QUrl::toPercentEncoding(ticketId)));
    url.setQuery(query);
    HttpClient::Request request;
    request.url = url;
    request.headers = authHeaders();
    HttpClient::instance().send(std::move(request), context, [done](HttpResult result) {
        if (!result)
            return done(Result<TicketCancelPreviewData>::failure(result.error()));
        deliver<TicketCancelPreviewData>(done, [&] {
            return previewFromReply(decodeOrThrow(*result, u"cancel preview"_s), result->statusCode);
        });
    });
}

// A ticket that was already cancelled counts as done, so repeating the request gives a result
// instead of an error.
TicketCancelResultData PassengerTicketsApi::cancelResultFromReply(const Json &body, int status)
{
    if (!isCancelPostSuccessOrAlreadyDone(body, status)) {
        const auto message = body.is_object() ? textOf(ticketsMember(body, "message")) : std::nullopt;
        throw ApiResponseException(mapBlockReasonToMessage(message, status));
    }
    const Json &data = ticketsMember(body, "data");
    // A success without a data object is still a success; the result is then built from an empty
    // object.
    return TicketCancelResultData::fromJson(data.is_object() ? data : Json::object());
}

void PassengerTicketsApi::cancelPassengerTicket(const QString &bookingId, const QString &note,
                                                const QString &ticketId, QObject *context, CancelDone done)
{
    QList<QPair<QByteArray, QString>> fields = {{"booking_id", bookingId}, {"ticket_id", ticketId}};
    // A note of blanks only is treated as no note, and the field is left out rather than sent
    // empty.
    if (const QString detail = note.trimmed(); !detail.isEmpty())
        fields.append({"detail", detail});
    HttpClient::Request request;
    request.method = "POST";
    request.url = QUrl(ticketsAddress() + u"/cancel"_s);
    request.headers = authHeaders();
    request.multipart = formOf(fields);
    HttpClient::instance().send(std::move(request), context, [done](HttpResult result) {
        if (!result)
            return done(Result<TicketCancelResultData>::failure(result.error()));
        deliver<TicketCancelResultData>(done, [&] {
            return cancelResultFromReply(decodeOrThrow(*result, u"cancel ticket"_s), result->statusCode);
        });
    });
}

std::pair<QString, QString> PassengerTicketsApi::resolveTicketCancelIds(const Json &ticket)
{
    // Several spellings of each id are accepted, the snake_case one first. The plain "id" is tried
    // last, and an id not found under any key comes back as an empty string.
    return {firstText(ticket, {"booking_id", "bookingId", "bookingid"}).value_or(QString()),
            firstText(ticket, {"ticket_id", "ticketId", "id"}).value_or(QString())};
}

std::pair<QString, QString> PassengerTicketsApi::resolveIdsFromModel(const BookingHistoryModel &ticket)
{
    // Going through toJson() applies the same key order to models as to raw replies, so it depends
    // on the key names toJson() writes.
    return resolveTicketCancelIds(ticket.toJson());
}

bool PassengerTicketsApi::previewAmountsChanged(const std::optional<TicketCancelSummary> &earlier,
                                                const std::optional<TicketCancelSummary> &later)
{
    // With either summary missing there is nothing to compare, and that counts as unchanged.
    return earlier && later && earlier->amountsDifferFrom(*later);
}

bool PassengerTicketsApi::isTicketActiveNotCancelled(const BookingHistoryModel &ticket)
{
    const QString status = ticket.cancel_status.value_or(QString());
    // A missing or empty status means active, the same as "0". Any other text means cancelled, and
    // since nothing is trimmed, " 0" does too.
    return (status.isEmpty() ? u"0"_s : status) == u"0";
}

// The most specific source wins: the reason code, then the HTTP status, then the server's message,
// then the generic text. A reason of "journey_passed" with status 403 gives the journey text, not
// the forbidden one.
QString PassengerTicketsApi::mapBlockReasonToMessage(const std::optional<QString> &serverMessage, int status,
                                                     const std::optional<QString> &reason)
{
    const QString code = lowerTrimmed(reason);
    if (code == u"journey_passed")
        return CtmStrings::ticketsCancelJourneyPassed();
    if (code == u"already_cancelled")
        return CtmStrings::ticketsCancelAlreadyCancelled();
    if (code == u"not_passenger_online_booking")
        return CtmStrings::ticketsCancelNotOnlineBooking();
    if (status == 401)
        return CtmStrings::ticketsCancelLoginRequired();
    if (status == 403)
        return CtmStrings::ticketsCancelForbidden();
    // "Cancellation fee preview", in any case, does not explain a refusal, so it gives way to the
    // generic text. Other messages are shown exactly as received.
    if (serverMessage && !serverMessage->isEmpty() && lowerTrimmed(serverMessage) != u"cancellation fee preview")
        return *serverMessage;
    return CtmStrings::ticketsCancelGenericError();
}

bool PassengerTicketsApi::messageIndicatesAlreadyCancelled(const QString &text)
{
    // "Not found or already cancelled" does not say the ticket was cancelled.
    const QString lower = text.toLower();
    return lower.contains(u"already cancelled"_s) && !lower.contains(u"not found"_s);
}

bool PassengerTicketsApi::isAlreadyCancelledResponse(const Json &body, int)
{
    if (!body.is_object())
        return false;
    std::optional<QString> candidate = textOf(ticketsMember(body, "message"));
    // The data member is consulted only when there is no message at all; a message that says
    // something else settles the answer. The match needs the words with a space between them, so
    // the code "already_cancelled" is not recognised here but in mapBlockReasonToMessage().
    if (!candidate) {
        const Json &data = ticketsMember(body, "data");
        candidate = firstText(data, {"reason", "message"});
    }
    return messageIndicatesAlreadyCancelled(candidate.value_or(QString()));
}

bool PassengerTicketsApi::isCancelPostSuccessOrAlreadyDone(const Json &body, int status)
{
    // A 404 is never taken as done, even if its body says "success" or "already cancelled".
    if (!body.is_object() || status == 404)
        return false;
    if (textOf(ticketsMember(body, "status")) == u"success"_s)
        return true;
    // The reason code is compared whole, while the message below is searched for the phrase.
    // "Ticket already cancelled" therefore counts as done, and "Not found or already cancelled"
    // does not.
    if (lowerTrimmed(textOf(ticketsMember(ticketsMember(body, "data"), "reason"))) == u"already_cancelled")
        return true;
    return messageIndicatesAlreadyCancelled(firstText(body, {"message", "data"}).value_or(QString()));
}
