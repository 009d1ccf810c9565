#include "AuthenticationController.h"
