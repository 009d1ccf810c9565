import QtQuick
import "../../platform"

PlaceholderScreen {
    objectName: "notificationList"
    screenTitle: "Notifications"
}
