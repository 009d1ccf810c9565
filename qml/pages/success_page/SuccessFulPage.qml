import QtQuick
import "../../platform"

PlaceholderScreen {
    objectName: "successFulPage"
    screenTitle: "Thank You"
    property bool openTicket: false
}
