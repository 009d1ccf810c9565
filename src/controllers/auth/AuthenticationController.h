#pragma once

#include "platform/Controller.h"

// Registered for the sign-in road, which keeps its state in its screens and
// in the biometric controller; it holds nothing itself.
class AuthenticationController : public Controller
{
    Q_OBJECT
public:
    using Controller::Controller;
};
