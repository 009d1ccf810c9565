#pragma once

#include "platform/Controller.h"

// The signed-in passenger's profile. Registered to be created on first use;
// being created is what fetches the profile.
class ProfileController : public Controller
{
    Q_OBJECT
public:
    using Controller::Controller;

    // Requests the passenger's profile from the booking service. The request
    // and the profile record arrive with the profile screens; until then
    // this deliberately does nothing, so creating the controller is safe.
    void profileInfoCTR();

protected:
    void onInit() override;
};
