#pragma once

// Fills the controller registry when the app root first starts.
class SettingBinding
{
public:
    static void dependencies();
};
