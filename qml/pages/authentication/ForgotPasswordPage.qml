import QtQuick
import "../../platform"

PlaceholderScreen {
    objectName: "forgotPasswordPage"
    screenTitle: "Forgot Password"
}
