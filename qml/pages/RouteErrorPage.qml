import QtQuick
import QtQuick.Controls
import "../platform"

AppPage {
    objectName: "routeErrorPage"
    Label {
        anchors.centerIn: parent
        text: "Route Error"
    }
}
