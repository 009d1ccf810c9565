#include "CheckOutController.h"

namespace {
template<typename T, typename Signal>
void assign(CheckOutController *self, T &field, const T &value, Signal changed)
{
    // A null text (none) and the empty text are different states.
    if constexpr (std::is_same_v<T, QString>) {
        if (field == value && field.isNull() == value.isNull())
            return;
    } else if (field == value) {
        return;
    }
    field = value;
    emit(self->*changed)();
}
} // namespace

void CheckOutController::setTripId(const QString &id)
{
    assign(this, m_tripId, id, &CheckOutController::tripIdChanged);
}

void CheckOutController::setSelectedBoardingIndex(int index)
{
    assign(this, m_selectedBoardingIndex, index, &CheckOutController::selectedBoardingIndexChanged);
}

void CheckOutController::setSelectedDroppingIndex(int index)
{
    assign(this, m_selectedDroppingIndex, index, &CheckOutController::selectedDroppingIndexChanged);
}

void CheckOutController::setPickStandId(const QString &id)
{
    assign(this, m_pickStandId, id, &CheckOutController::pickStandIdChanged);
}

void CheckOutController::setDropStandId(const QString &id)
{
    assign(this, m_dropStandId, id, &CheckOutController::dropStandIdChanged);
}

void CheckOutController::setIsSecondLeg(bool second)
{
    assign(this, m_isSecondLeg, second, &CheckOutController::isSecondLegChanged);
}
