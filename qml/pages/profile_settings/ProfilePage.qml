import QtQuick
import "../../platform"

PlaceholderScreen {
    objectName: "profilePage"
    screenTitle: "Profile"
}
