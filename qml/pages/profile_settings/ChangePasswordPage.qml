import QtQuick
import "../../platform"

PlaceholderScreen {
    objectName: "changePasswordPage"
    screenTitle: "Change Password"
}
