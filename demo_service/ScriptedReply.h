#pragma once

#include <QByteArray>
#include <QMetaType>

#include <nlohmann/json.hpp>

// A canned answer that a test puts in place of the built-in handler of one
// endpoint of the local booking service.
class ScriptedReply
{
public:
    enum class Kind {
        Reply,          // an HTTP answer: status, content type and body
        DropConnection, // the connection is closed without any HTTP answer
        NoAnswer,       // the request is read and never answered
        Handled,        // the service's own handler answers, after this script's delay
    };

    Kind kind = Kind::Reply;
    int status = 200;
    QByteArray body;
    QByteArray contentType = "application/json";
    int delayMs = 0;
    // How many requests it answers before the endpoint falls back to what
    // answered before it; -1 answers every request.
    int times = -1;
    // The service's own handler takes the request first and keeps what it
    // changed; this reply then goes out in place of the handler's answer.
    bool afterHandling = false;

    static ScriptedReply json(int status, const nlohmann::ordered_json &body);
    static ScriptedReply raw(int status, QByteArray body, QByteArray contentType);
    // The kind of error page a proxy or web server in front of the service sends.
    static ScriptedReply html(int status);
    static ScriptedReply empty(int status);
    // The JSON text cut in half, as from a connection lost mid-answer.
    static ScriptedReply truncated(int status, const nlohmann::ordered_json &body);
    // Note: Qt's HTTP client resends an idempotent request (GET) once when a
    // reused connection closes under it; the resent request is a new request
    // here and counts against `times`.
    static ScriptedReply dropped();
    // Held open until the service is destroyed.
    static ScriptedReply silent();
    // The service's own answer (a delay holds it back while the change is made at once).
    static ScriptedReply handled();

    ScriptedReply withDelay(int ms) const;
    ScriptedReply withTimes(int count) const;
    // The request is handled as usual, and this goes out instead of its answer:
    // a step taken whose answer was lost (dropped) or replaced on the way.
    ScriptedReply onceHandled() const;
};

Q_DECLARE_METATYPE(ScriptedReply)
