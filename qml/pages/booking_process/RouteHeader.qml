import QtQuick
import QtQuick.Controls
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
                RowLayout {
                    id: route
                    Layout.fillWidth: true
                    spacing: 6
                    Label {
                        objectName: "headerFromName"
                        // Each name takes what it needs; a long pair shares the row.
                        Layout.maximumWidth: Math.max(route.width / 2 - toWord.width,
                                                      route.width - toWord.width - toName.implicitWidth - 12)
                        text: root.headerState ? root.headerState.from : ""
                        font.pixelSize: 16
                        font.weight: Font.DemiBold
                        elide: Text.ElideRight
                    }
                    Label {
                        id: toWord
                        text: "to"
                        color: "#9E9E9E"
                        font.pixelSize: 14
                    }
                    Label {
                        id: toName
                        objectName: "headerToName"
                        Layout.fillWidth: true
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
                objectName: "modifySearchButton"
                padding: 8
                text: "edit"
                font.family: "Material Icons"
                font.pixelSize: 20
                Material.foreground: Material.primary
                Accessible.name: "Modify search"
                enabled: root.headerState !== null
                onClicked: root.headerState.toggleModifyOverlay()
            }
        }
    }
}
