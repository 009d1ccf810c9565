#pragma once

#include <QString>

#include <nlohmann/json.hpp>

// The object every reply of the booking service carries:
// {"status": ..., "response": ..., "message": ..., "data": ...}.
class ServiceEnvelope
{
public:
    static nlohmann::ordered_json success(nlohmann::ordered_json data, const QString &message);
    static nlohmann::ordered_json failure(int response, const QString &message,
                                          nlohmann::ordered_json data = nullptr);
};
