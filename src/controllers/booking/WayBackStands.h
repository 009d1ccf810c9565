#pragma once

#include "models/StandDroppingBoardModel.h"

#include <QString>
#include <nlohmann/json.hpp>
#include <vector>

// The stands a way back starts from and ends at, taken from its outbound:
// the passenger boards where the outbound dropped them and gets off where it
// picked them up. A way back that does not stop at one of those stands gets
// no stand of its own choosing for it: the passenger picks one.
class WayBackStands
{
public:
    using Json = nlohmann::ordered_json;

    QString boardingStandId; // the outbound's dropping stand
    QString droppingStandId; // the outbound's boarding stand

    // From a stored first leg ("pickstand" / "dropstand", text or number);
    // empty ids for a record without them.
    static WayBackStands ofOutbound(const Json &firstLeg);

    // The position of the point at `standId`, -1 when none stops there (or
    // the id is empty).
    static int pointAt(const std::vector<StandDroppingBoardModel> &points, const QString &standId);
};
