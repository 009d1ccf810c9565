import QtQuick
import QtQuick.Layouts

// A placeholder trip card while a search runs; its blocks shimmer between
// two light greys.
Item {
    id: root
    objectName: "skeletonTripWidget"
    implicitHeight: card.implicitHeight + 16

    property color shade: "#E0E0E0"
    SequentialAnimation on shade {
        loops: Animation.Infinite
        running: root.visible
        ColorAnimation { from: "#E0E0E0"; to: "#F5F5F5"; duration: 700 }
        ColorAnimation { from: "#F5F5F5"; to: "#E0E0E0"; duration: 700 }
    }

    Rectangle {
        id: card
        x: 16
        y: 8
        width: root.width - 32
        implicitHeight: rows.implicitHeight + 32
        radius: 12
        color: "white"
        border.color: "#E0E0E0"

        ColumnLayout {
            id: rows
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.margins: 16
            spacing: 16

            RowLayout {
                Layout.fillWidth: true
                Block { w: 120; h: 16 }
                Item { Layout.fillWidth: true }
                Block { w: 60; h: 16 }
            }
            RowLayout {
                spacing: 8
                Block { w: 40; h: 14 }
                Block { w: 80; h: 2 }
                Block { w: 40; h: 14 }
            }
            RowLayout {
                Layout.fillWidth: true
                Block { w: 80; h: 12 }
                Item { Layout.fillWidth: true }
                Block { w: 80; h: 30; r: 4 }
            }
        }
    }

    component Block: Rectangle {
        property int w
        property int h
        property int r: 2
        Layout.preferredWidth: w
        Layout.preferredHeight: h
        radius: r
        color: root.shade
    }
}
