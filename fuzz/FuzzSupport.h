#pragma once

// What every decoder target shares: bytes in as the app reads a reply, the
// failures a decoder is allowed to end in, and the checks that turn a wrong
// answer into a finding. Anything that is not a documented failure (another
// exception, a crash, a leak, a sanitizer report) ends the run as a finding.

#include "common/ApiResponseException.h"

#include <QtGlobal>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace Fuzz {

using Json = nlohmann::ordered_json;

// The decoders log what they reject; at fuzzing speed that is only noise.
inline void silenceLog()
{
    static const bool silenced = [] {
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
        return true;
    }();
    (void)silenced;
}

// As the controllers read a body: no exception, a discarded value for text
// that is not JSON.
inline Json parse(const std::uint8_t *data, std::size_t size)
{
    return Json::parse(data, data + size, nullptr, false);
}

[[noreturn]] inline void finding(const std::string &what)
{
    std::fprintf(stderr, "FUZZ FINDING: %s\n", what.c_str());
    std::fflush(stderr);
    std::abort();
}

inline void check(bool condition, const char *what)
{
    if (!condition)
        finding(what);
}

// Runs `decode`; the failures a caller is told to expect end it quietly.
template<typename Decode>
bool documentedFailuresOnly(Decode &&decode)
{
    try {
        decode();
        return true;
    } catch (const nlohmann::json::exception &) {
    } catch (const ApiResponseException &) {
    }
    return false;
}

// The records a reply carries, as the callers take them: each element of a
// "data" list, a "data" object, or else the value itself (a bare record or a
// bare list of records).
template<typename Each>
void forEachRecord(const Json &reply, Each &&each)
{
    const Json *records = &reply;
    if (reply.is_object()) {
        const auto data = reply.find("data");
        if (data != reply.end())
            records = &*data;
    }
    if (records->is_array()) {
        for (const auto &record : *records)
            each(record);
    } else {
        each(*records);
    }
}

// A record that decodes must write itself in a form that decodes again to
// the same record: what the app caches it reads back.
template<typename Record>
void decodeAndRoundTrip(const Json &value)
{
    std::optional<Record> first;
    if (!documentedFailuresOnly([&] { first.emplace(Record::fromJson(value)); }))
        return;
    const Json written = first->toJson();
    Json again;
    try {
        again = Record::fromJson(written).toJson();
    } catch (const std::exception &e) {
        finding(std::string("a decoded record does not decode from its own JSON: ") + e.what() + "\n"
                + written.dump(-1, ' ', false, Json::error_handler_t::replace));
    }
    if (again != written)
        finding("a decoded record changes when read back:\n"
                + written.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n"
                + again.dump(-1, ' ', false, Json::error_handler_t::replace));
}

// The target of a record decoder: every record of the reply through it.
template<typename Record>
int recordTarget(const std::uint8_t *data, std::size_t size)
{
    silenceLog();
    const Json reply = parse(data, size);
    if (reply.is_discarded())
        return 0;
    forEachRecord(reply, [](const Json &record) { decodeAndRoundTrip<Record>(record); });
    return 0;
}

} // namespace Fuzz
