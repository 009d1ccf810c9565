#pragma once

#include "EndpointCall.h"
#include "EndpointReply.h"

#include <QString>

#include <functional>
#include <optional>

// The slow password digests a request needs (each some tens of
// milliseconds), kept apart from the rest of its handling so that the
// service can work them out off its request thread. A handler comes in two
// halves: the first checks what it can at once and either answers or names
// the digests to work out; the second, called later on the request thread,
// answers from their outcome and must check again whatever other requests
// may have changed in between.
struct PasswordWork
{
    // A password to check against a digest kept before the first half ended.
    std::optional<QString> checkedPassword = {};
    QString checkedDigest = {};
    // A password to make a fresh digest of.
    std::optional<QString> newPassword = {};

    // The outcome: whether checkedPassword matched, and the new digest.
    bool matched = false;
    QString newDigest = {};

    // Touches nothing but this record: safe on any thread.
    void run();

    using Finish = std::function<EndpointReply(const EndpointCall &, const PasswordWork &)>;
    // What a first half ends with.
    struct Start;
    using Begin = Start (*)(const EndpointCall &);
    static Start answer(EndpointReply reply);
    static Start then(PasswordWork work, Finish finish);

    // Both halves at once on the calling thread, for callers with no other
    // request to serve meanwhile (tests, the request fuzzer).
    static EndpointReply answerNow(Begin begin, const EndpointCall &call);
};

struct PasswordWork::Start
{
    // Set when the first half answered already (a refusal).
    std::optional<EndpointReply> reply = {};
    PasswordWork work = {};
    Finish finish = {};
};

inline PasswordWork::Start PasswordWork::answer(EndpointReply reply)
{
    return {std::move(reply)};
}

inline PasswordWork::Start PasswordWork::then(PasswordWork work, Finish finish)
{
    return {std::nullopt, std::move(work), std::move(finish)};
}
