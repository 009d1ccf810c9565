import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import BusApp.Texts

// A date selector: label, calendar sign and the date; the return's
// clear button while it has a date; anything else goes below.
Rectangle {
    id: box
    property string label
    property string dateText
    property string emptyText
    property color primary
    property bool showClear: false
    default property alias extra: extraArea.data
    signal clicked()
    signal cleared()

    implicitHeight: boxColumn.implicitHeight + 24
    radius: 12
    color: "white"
    border.color: "#E0E0E0"

    ColumnLayout {
        id: boxColumn
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 12
        spacing: 8

        AbstractButton {
            Accessible.onPressAction: clicked()
            objectName: box.objectName + "Button"
            Layout.fillWidth: true
            Accessible.name: box.label + ": " + (box.dateText !== "" ? box.dateText : box.emptyText)
            onClicked: box.clicked()
            contentItem: ColumnLayout {
                spacing: 6
                Label {
                    text: box.label.toUpperCase()
                    font.pixelSize: 10
                    color: "#9E9E9E"
                }
                RowLayout {
                    spacing: 6
                    Label {
                        text: "calendar_today"
                        font.family: "Material Icons"
                        Accessible.ignored: true
                        font.capitalization: Font.MixedCase
                        font.pixelSize: 18
                        color: box.primary
                    }
                    Label {
                        objectName: box.objectName + "Text"
                        Layout.fillWidth: true
                        text: box.dateText !== "" ? box.dateText : box.emptyText
                        font.pixelSize: 14
                        font.weight: box.dateText !== "" ? Font.Bold : Font.Normal
                        color: box.dateText !== "" ? "#2C3E50" : "#9E9E9E"
                        elide: Text.ElideRight
                    }
                    // Room for the clear button drawn above the row.
                    Item {
                        implicitWidth: box.showClear ? 24 : 0
                        implicitHeight: 1
                    }
                }
            }
        }
        ColumnLayout {
            id: extraArea
            Layout.fillWidth: true
            visible: children.length > 0
        }
    }

    ToolButton {
        Accessible.onPressAction: clicked()
        objectName: "clearReturnButton"
        visible: box.showClear
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.topMargin: 16
        width: 36
        height: 36
        padding: 0
        text: "close"
        font.family: "Material Icons"
        font.capitalization: Font.MixedCase
        font.pixelSize: 18
        Material.foreground: "#9E9E9E"
        Accessible.name: Strings.keyClearReturnDate
        onClicked: box.cleared()
    }
}
