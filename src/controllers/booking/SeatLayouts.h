#pragma once

#include <QByteArray>
#include <QString>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

// The seat map of a trip, built from the service's seat-plan reply.
//
// The service names a layout code and sends its own cells; the app does not
// draw those as they come but lays out one of five fixed bus templates and
// copies the service's data (booked, held, blocked, reserved, seat class, ...)
// into the template cells whose label matches. Everything here is a pure
// function of the reply, so it is tested on captured replies.
class SeatLayouts
{
public:
    using Json = nlohmann::ordered_json;
    // A seat cell is a JSON object with text keys ("id", "seatNumber",
    // "isBooked", "isHold", "isBlocked", "isReserved", "seatClassName", "wc",
    // "isDoor", "inSide", "isSteering" and whatever the service adds).
    using SeatCell = Json;
    // A position of a row: a cell, or std::nullopt for a gap.
    using SeatPosition = std::optional<SeatCell>;
    using SeatRow = std::vector<SeatPosition>;
    // Front of the bus first; each row from left to right.
    using SeatRows = std::vector<SeatRow>;

    enum class Layout { TwoByTwo, TwoByOne, OneByTwo, OneByOne, FourByOne };

    // A generator never throws: a reply it cannot use gives no rows and a
    // message for the passenger, in English and in Arabic (the caller shows
    // the one of the app's language).
    struct Result
    {
        SeatRows rows;
        QString error;
        QString errorArabic;
        bool ok() const { return error.isEmpty(); }
    };

    // What a seat-plan response body asks the caller to do.
    struct Reply
    {
        enum class Outcome {
            // "success" with 200 and a "seatlayout": show `rows`.
            NewPlan,
            // "success" without 200 or without a "seatlayout": nothing to show, nothing to say.
            NoPlan,
            // Any other status, or a body or plan that cannot be read: show
            // the server-error message with `message` (empty for a plain
            // non-"success" status). `rows` is then empty.
            ServerError,
        };
        Outcome outcome = Outcome::NoPlan;
        SeatRows rows;
        QString message;
        // `message` in Arabic.
        QString messageArabic;
    };

    static constexpr const char *serverErrorTitle = "Server Error :";

    // The template the reply's "layout" selects: "2-2", "2-1", "1-2", "1-1";
    // any other value, or none, is the 4-1 bus.
    static Layout layoutOf(const Json &reply);
    // Builds the rows of the template that layoutOf() selects.
    static Result generateFor(const Json &reply);
    // Decodes a response body and, when it carries a plan, builds it.
    static Reply readReply(const QByteArray &body);

    // The five templates. Each takes the whole reply.
    static Result generate2x2BusLayout(const Json &reply);
    static Result _generate2x1CustomLayout(const Json &reply);
    static Result _generate1x2Layout(const Json &reply);
    static Result _generate1x1Layout(const Json &reply);
    static Result _generate4x1Layout(const Json &reply);

    // The cell's "seatNumber" in its text form; empty when it has none.
    static QString labelOf(const SeatCell &cell);
    // Every position as JSON, a gap as null (for logs, fixtures and goldens).
    static Json toJson(const SeatRows &rows);
};
