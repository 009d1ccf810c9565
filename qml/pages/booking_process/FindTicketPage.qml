import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import "../../platform"

AppPage {
    objectName: "findTicketPage"
    header: ToolBar {
        Material.background: Material.primary
        Label {
            anchors.centerIn: parent
            text: "Bus Booking"
            color: "white"
            font.pixelSize: 20
        }
    }

    ColumnLayout {
        anchors.centerIn: parent
        width: parent.width - 48
        spacing: 16
        Image {
            Layout.alignment: Qt.AlignHCenter
            source: "qrc:/assets/images/bus_drawer.png"
            sourceSize.width: 150
            sourceSize.height: 150
            fillMode: Image.PreserveAspectFit
        }
        Label {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: "Find your intercity bus"
            font.pixelSize: 22
            wrapMode: Text.Wrap
        }
        Button {
            objectName: "placeholderSearchButton"
            Layout.alignment: Qt.AlignHCenter
            text: "Search trips"
            highlighted: true
            Accessible.name: text
        }
    }
}
