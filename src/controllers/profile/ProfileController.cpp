#include "ProfileController.h"

void ProfileController::onInit()
{
    profileInfoCTR();
}

void ProfileController::profileInfoCTR()
{
}
