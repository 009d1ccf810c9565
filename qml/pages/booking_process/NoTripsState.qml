import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import BusApp.Texts

// The search found no trip: why, and the ways back to the search form and home.
Item {
    id: root
    objectName: "noTripsState"
    property string title
    property string description
    signal searchAnotherClicked()
    signal dashboardClicked()
    implicitHeight: visible ? column.implicitHeight + 48 : 0

    ColumnLayout {
        id: column
        x: 24
        y: 24
        width: root.width - 48
        spacing: 12
        Label {
            Layout.alignment: Qt.AlignHCenter
            text: "search_off"
            font.family: "Material Icons"
            Accessible.ignored: true
            font.capitalization: Font.MixedCase
            font.pixelSize: 100
            color: "#BDBDBD"
        }
        Label {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            objectName: "noTripsTitle"
            text: root.title
            font.pixelSize: 24
            font.bold: true
            color: "#616161"
            wrapMode: Text.Wrap
        }
        Label {
            objectName: "noTripsDescription"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: root.description
            font.pixelSize: 16
            color: "#9E9E9E"
            wrapMode: Text.Wrap
        }
        Button {
            Accessible.onPressAction: clicked()
            objectName: "searchAnotherButton"
            Layout.fillWidth: true
            highlighted: true
            text: Strings.keySearchAnother
            icon.source: ""
            Material.background: Material.primary
            Accessible.name: text
            onClicked: root.searchAnotherClicked()
        }
        Button {
            Accessible.onPressAction: clicked()
            objectName: "goToDashboardButton"
            Layout.fillWidth: true
            flat: true
            text: Strings.keyGoToDashboard
            Accessible.name: text
            background: Rectangle {
                implicitHeight: 44
                radius: 4
                color: "transparent"
                border.color: "#BDBDBD"
            }
            onClicked: root.dashboardClicked()
        }
    }
}
