import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import BusApp.Platform

// Draws the snack bar that MessageHost holds; C++ times it out.
Item {
    id: host
    z: 1000
    readonly property var bar: MessageHost.snackBar
    // Derived from the same map the texts come from, so no binding ever
    // sees an open snack bar without its fields.
    readonly property bool open: bar !== undefined && bar.kind !== undefined

    Rectangle {
        id: card
        objectName: "snackBar"
        visible: host.open
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.margins: host.open ? Math.max(8, host.bar.margin) : 8
        y: host.open && host.bar.atTop ? anchors.margins : parent.height - height - anchors.margins
        height: content.implicitHeight + 24
        radius: 8
        color: host.open ? host.bar.background : "transparent"
        Accessible.role: Accessible.AlertMessage
        Accessible.name: host.open ? (host.bar.title + " " + host.bar.message) : ""

        RowLayout {
            id: content
            anchors.fill: parent
            anchors.margins: 12
            spacing: 12
            Label {
                visible: host.open && host.bar.icon !== ""
                text: host.open ? host.bar.icon : ""
                font.family: "Material Icons"
                Accessible.ignored: true
                font.capitalization: Font.MixedCase
                font.pixelSize: 22
                color: host.open ? host.bar.textColor : "white"
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                Label {
                    objectName: "snackBarTitle"
                    // Set to the leading side, so a title kept in English
                    // ("Payment Failed") lines up with the Arabic under it.
                    horizontalAlignment: Text.AlignLeft
                    visible: host.open && host.bar.title !== ""
                    Layout.fillWidth: true
                    text: host.open ? host.bar.title : ""
                    font.bold: true
                    wrapMode: Text.Wrap
                    color: host.open ? host.bar.textColor : "white"
                }
                Label {
                    objectName: "snackBarMessage"
                    horizontalAlignment: Text.AlignLeft
                    Layout.fillWidth: true
                    text: host.open ? host.bar.message : ""
                    wrapMode: Text.Wrap
                    color: host.open ? host.bar.textColor : "white"
                }
            }
            Button {
                Accessible.onPressAction: clicked()
                objectName: "snackBarAction"
                visible: host.open && host.bar.actionLabel !== ""
                text: host.open ? host.bar.actionLabel : ""
                flat: true
                Accessible.name: text
                onClicked: MessageHost.triggerSnackBarAction()
            }
        }

        TapHandler {
            enabled: host.open && host.bar.dismissible
            onTapped: MessageHost.closeSnackBar()
        }
    }
}
