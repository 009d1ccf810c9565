#pragma once

#include <QString>
#include <QVariantList>
#include <nlohmann/json.hpp>
#include <vector>

// The operator's cancellation policy as the passenger reads it: one row a
// time band, "More than 48 hours before departure" / "10 % fee", in the UI
// language with its digits. The service sends it as an object of band keys
// ("more_than_48_hours", "24_to_48_hours", "within_3_hours") and fees ("10%",
// "50", "not cancellable"); a key or value of another form is shown as it
// came, underscores as blanks, so nothing is silently dropped.
class CancellationPolicyRows
{
public:
    struct Row
    {
        QString band;
        QString fee;
    };

    static std::vector<Row> rows(const nlohmann::ordered_json &policy);
    // The rows for QML: maps with "label" and "value".
    static QVariantList forScreen(const nlohmann::ordered_json &policy);
    // The refund's state ("refunded", "processing") in the UI language;
    // another state as it came.
    static QString refundStatus(const QString &status);
};
