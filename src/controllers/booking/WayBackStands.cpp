/*
 * Takes an outbound leg's two stands in swapped roles for the way back, and finds a stand's
 * position among a trip's points by its trimmed id.
 */
#include "WayBackStands.h"

#include "models/JsonRead.h"

namespace {

QString wayBackStandOf(const nlohmann::ordered_json &record, const char *key)
{
    if (!record.is_object())
        return {};
    // contains() comes first because nlohmann's const operator[] needs an existing key; the
    // reference keeps the chosen value alive.
    const auto &value = record.contains(key) ? record[key] : nlohmann::ordered_json();
    if (!value.is_string() && !value.is_number_integer())
        return {};
    return JsonRead::textForm(value).trimmed();
}

} // namespace

WayBackStands WayBackStands::ofOutbound(const Json &firstLeg)
{
    return WayBackStands{wayBackStandOf(firstLeg, "dropstand"), wayBackStandOf(firstLeg, "pickstand")};
}

int WayBackStands::pointAt(const std::vector<StandDroppingBoardModel> &points, const QString &standId)
{
    if (standId.isEmpty())
        return -1;
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (points[i].standId && points[i].standId->trimmed() == standId)
            return int(i);
    }
    return -1;
}
