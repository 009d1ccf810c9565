import QtQuick
import BusApp.Texts
import QtQuick.Controls
import "../platform"

AppPage {
    objectName: "routeErrorPage"
    Label {
        anchors.centerIn: parent
        text: Strings.inLanguage("Route Error", "خطأ في المسار")
    }
}
