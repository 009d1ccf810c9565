import QtQuick
import QtQuick.Controls
import BusApp.Texts
import QtQuick.Controls.Material
import QtQuick.Layouts

// The results header: the route and the date of the search, and the edit
// icon that opens the modify-search overlay. Its values are the
// RouteHeaderState's, which the overlay changes in place.
Item {
    id: root
    objectName: "routeHeader"
    property QtObject headerState: null

    implicitHeight: card.implicitHeight + 32

    Rectangle {
        id: shadow
        anchors.fill: card
        anchors.topMargin: 2
        anchors.bottomMargin: -2
        radius: 12
        color: "#14000000"
    }
    Rectangle {
        id: card
        x: 16
        y: 16
        width: root.width - 32
        implicitHeight: content.implicitHeight + 32
        radius: 12
        color: "white"

        RowLayout {
            id: content
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.margins: 16
            spacing: 8

            ColumnLayout {
                Layout.fillWidth: true
                spacing: 4
                // Each name takes what it needs; a long pair shares the row.
                Item {
                    id: route
                    Layout.fillWidth: true
                    implicitHeight: fromName.implicitHeight
                    readonly property real gap: 6
                    readonly property real free: width - toWord.implicitWidth - 2 * gap

                    Label {
                        id: fromName
                        objectName: "headerFromName"
                        anchors.left: parent.left
                        anchors.verticalCenter: parent.verticalCenter
                        width: Math.max(0, Math.min(implicitWidth, Math.max(route.free / 2, route.free - toName.implicitWidth)))
                        text: root.headerState ? root.headerState.from : ""
                        font.pixelSize: 16
                        font.weight: Font.DemiBold
                        elide: Text.ElideRight
                    }
                    Label {
                        id: toWord
                        anchors.left: fromName.right
                        anchors.leftMargin: route.gap
                        anchors.verticalCenter: parent.verticalCenter
                        objectName: "headerToWord"
                        text: Strings.keyRouteTo
                        color: "#9E9E9E"
                        font.pixelSize: 14
                    }
                    Label {
                        id: toName
                        objectName: "headerToName"
                        anchors.left: toWord.right
                        anchors.leftMargin: route.gap
                        anchors.verticalCenter: parent.verticalCenter
                        width: Math.max(0, Math.min(implicitWidth, route.width - fromName.width - toWord.implicitWidth - 2 * route.gap))
                        text: root.headerState ? root.headerState.to : ""
                        font.pixelSize: 16
                        font.weight: Font.DemiBold
                        elide: Text.ElideRight
                    }
                }
                Label {
                    objectName: "headerDate"
                    text: root.headerState ? root.headerState.dateDisplay : ""
                    color: "#9E9E9E"
                    font.pixelSize: 13
                }
            }
            ToolButton {
                Accessible.onPressAction: clicked()
                objectName: "modifySearchButton"
                padding: 8
                text: "edit"
                font.family: "Material Icons"
                // Material capitalises button texts; an icon name must stay as written.
                font.capitalization: Font.MixedCase
                font.pixelSize: 20
                Material.foreground: Material.primary
                Accessible.name: Strings.keyModifySearch
                enabled: root.headerState !== null
                onClicked: root.headerState.toggleModifyOverlay()
            }
        }
    }
}
