import QtQuick
import QtQuick.Layouts

// Stands in for a seat map while its plan loads: two header boxes, then a
// card with the driver's and the door's places and eight rows of three seats.
Item {
    id: skeleton
    objectName: "skeletonSeatLayout"
    implicitWidth: 360
    implicitHeight: content.implicitHeight

    readonly property color baseColor: "#E0E0E0"
    readonly property color highlightColor: "#F5F5F5"
    property real phase: 0

    NumberAnimation on phase {
        from: -0.3
        to: 1.3
        duration: 1500
        loops: Animation.Infinite
        running: skeleton.visible
    }

    function clamp(v) { return Math.max(0, Math.min(1, v)) }

    // A shape the shimmer sweeps across, left to right.
    component Shimmer: Rectangle {
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0; color: skeleton.baseColor }
            GradientStop { position: skeleton.clamp(skeleton.phase - 0.25); color: skeleton.baseColor }
            GradientStop { position: skeleton.clamp(skeleton.phase); color: skeleton.highlightColor }
            GradientStop { position: skeleton.clamp(skeleton.phase + 0.25); color: skeleton.baseColor }
            GradientStop { position: 1; color: skeleton.baseColor }
        }
    }

    component Spacer: Item { Layout.fillWidth: true }

    ColumnLayout {
        id: content
        anchors.left: parent.left
        anchors.right: parent.right
        spacing: 16

        RowLayout {
            Layout.fillWidth: true
            spacing: 12
            Repeater {
                model: 2
                delegate: Shimmer {
                    Layout.fillWidth: true
                    Layout.preferredHeight: 80
                    radius: 12
                    border.width: 1
                    border.color: "#EEEEEE"
                }
            }
        }

        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: card.implicitHeight + 32
            color: "white"
            radius: 12
            border.width: 1
            border.color: "#EEEEEE"

            ColumnLayout {
                id: card
                anchors.fill: parent
                anchors.margins: 16
                spacing: 12

                RowLayout {
                    Layout.fillWidth: true
                    Shimmer { objectName: "skeletonDriver"; Layout.preferredWidth: 50; Layout.preferredHeight: 50; radius: 6 }
                    Spacer {}
                    Shimmer { objectName: "skeletonDoor"; Layout.preferredWidth: 50; Layout.preferredHeight: 50; radius: 6 }
                }

                Repeater {
                    model: 8
                    delegate: RowLayout {
                        Layout.fillWidth: true
                        spacing: 0
                        Spacer {}
                        Shimmer { Layout.preferredWidth: 55; Layout.preferredHeight: 55; radius: 8 }
                        Spacer {}
                        Shimmer { Layout.preferredWidth: 55; Layout.preferredHeight: 55; radius: 8 }
                        Spacer {}
                        Item { Layout.preferredWidth: 20 } // the aisle
                        Spacer {}
                        Shimmer { Layout.preferredWidth: 55; Layout.preferredHeight: 55; radius: 8 }
                        Spacer {}
                    }
                }
            }
        }
    }
}
