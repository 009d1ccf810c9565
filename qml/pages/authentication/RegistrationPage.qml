import QtQuick
import "../../platform"

PlaceholderScreen {
    objectName: "registrationPage"
    screenTitle: "Register"
}
