import QtQuick
import "../../platform"

PlaceholderScreen {
    objectName: "deleteAccountScreen"
    screenTitle: "Delete Account"
}
