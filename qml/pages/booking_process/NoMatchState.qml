import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import BusApp.Texts

// Under the filter bar when trips were found but none passes the filters.
Item {
    id: root
    objectName: "noMatchState"
    signal resetClicked()
    implicitHeight: visible ? column.implicitHeight + 48 : 0

    ColumnLayout {
        id: column
        anchors.centerIn: parent
        spacing: 8
        Label {
            Layout.alignment: Qt.AlignHCenter
            text: "search_off"
            font.family: "Material Icons"
            Accessible.ignored: true
            font.capitalization: Font.MixedCase
            font.pixelSize: 48
            color: "#9E9E9E"
        }
        Label {
            Layout.alignment: Qt.AlignHCenter
            text: Strings.keyNoTicketsMatchYourFilters
            font.pixelSize: 13
            color: "#9E9E9E"
        }
        Button {
            Accessible.onPressAction: clicked()
            objectName: "noMatchResetFilters"
            Layout.alignment: Qt.AlignHCenter
            flat: true
            text: Strings.keyResetFilters
            Material.foreground: Material.primary
            Accessible.name: text
            onClicked: root.resetClicked()
        }
    }
}
