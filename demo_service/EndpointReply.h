#pragma once

#include "ServiceEnvelope.h"

#include <QString>

#include <nlohmann/json.hpp>

#include <utility>

// What a built-in handler answers: an HTTP status and a JSON body.
struct EndpointReply
{
    int status = 200;
    nlohmann::ordered_json body;

    static EndpointReply success(nlohmann::ordered_json data, const QString &message)
    {
        return {200, ServiceEnvelope::success(std::move(data), message)};
    }
    static EndpointReply failure(int status, const QString &message)
    {
        return {status, ServiceEnvelope::failure(status, message)};
    }
};
