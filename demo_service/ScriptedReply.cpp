/*
 * Builds descriptions of replies, good and bad, without sending anything. Content replies all pass
 * through raw(), while dropped, silent and handled set only a kind and leave the other members at
 * their defaults. The with... methods and onceHandled return a changed copy, so they can be
 * chained and one base reply can be reused.
 */
#include "ScriptedReply.h"

#include <utility>

ScriptedReply ScriptedReply::json(int status, const nlohmann::ordered_json &body)
{
    return raw(status, QByteArray::fromStdString(body.dump()), "application/json");
}

ScriptedReply ScriptedReply::raw(int status, QByteArray body, QByteArray contentType)
{
    ScriptedReply reply;
    reply.status = status;
    reply.body = std::move(body);
    reply.contentType = std::move(contentType);
    return reply;
}

// The status appears in the page's title and heading too, giving a client that expects JSON an
// HTML error page.
ScriptedReply ScriptedReply::html(int status)
{
    const QByteArray code = QByteArray::number(status);
    const QByteArray page = "<!DOCTYPE html>\n"
                            "<html lang=\"en\">\n"
                            "<head>\n"
                            "<meta charset=\"utf-8\">\n"
                            "<title>" + code + " Error</title>\n"
                            "<style>body{font-family:sans-serif;text-align:center;padding:48px}</style>\n"
                            "</head>\n"
                            "<body>\n"
                            "<h1>" + code + " Error</h1>\n"
                            "<p>The server could not complete your request. Please try again later.</p>\n"
                            "</body>\n"
                            "</html>\n";
    return raw(status, page, "text/html; charset=utf-8");
}

ScriptedReply ScriptedReply::empty(int status)
{
    return raw(status, {}, "application/json");
}

// Keeps the first half of the bytes, rounded down: {"a":1} has 7, so 3 remain, {"a, which no
// longer parses. Status and content type still claim a normal JSON reply.
ScriptedReply ScriptedReply::truncated(int status, const nlohmann::ordered_json &body)
{
    const QByteArray whole = QByteArray::fromStdString(body.dump());
    return raw(status, whole.left(whole.size() / 2), "application/json");
}

ScriptedReply ScriptedReply::dropped()
{
    ScriptedReply reply;
    reply.kind = Kind::DropConnection;
    return reply;
}

ScriptedReply ScriptedReply::silent()
{
    ScriptedReply reply;
    reply.kind = Kind::NoAnswer;
    return reply;
}

ScriptedReply ScriptedReply::handled()
{
    ScriptedReply reply;
    reply.kind = Kind::Handled;
    return reply;
}

// Keeps the reply's own kind and content, where handled() carries none.
ScriptedReply ScriptedReply::onceHandled() const
{
    ScriptedReply copy = *this;
    copy.afterHandling = true;
    return copy;
}

ScriptedReply ScriptedReply::withDelay(int ms) const
{
    ScriptedReply copy = *this;
    copy.delayMs = ms;
    return copy;
}

ScriptedReply ScriptedReply::withTimes(int count) const
{
    ScriptedReply copy = *this;
    copy.times = count;
    return copy;
}
