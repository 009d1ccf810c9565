import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import BusApp.Theme

// A gateway's pay tile: its image (else its name) on a 200 by 50 box of the
// theme's colour.
ItemDelegate {
    id: tile
    property string gatewayName
    property int markHeight: 40
    // The gateway's own image, drawn white for the coloured box.
    property url mark
    implicitWidth: 200
    implicitHeight: 50
    text: gatewayName
    focusPolicy: Qt.StrongFocus
    Accessible.name: gatewayName
    Accessible.onPressAction: clicked()
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()
    Keys.onSpacePressed: clicked()
    background: Rectangle {
        color: Theme.primaryColor
        radius: 6
        border.width: tile.visualFocus ? 3 : 0
        border.color: "#263238"
    }
    contentItem: Item {
        Image {
            objectName: "gatewayMark"
            // The image's own proportions, as high as the tile allows.
            anchors.centerIn: parent
            visible: tile.mark.toString() !== ""
            source: tile.mark
            height: Math.min(tile.markHeight, tile.height - 10)
            width: Math.min(parent.width, sourceSize.width * height / Math.max(1, sourceSize.height))
            fillMode: Image.PreserveAspectFit
            Accessible.ignored: true
        }
        Label {
            anchors.fill: parent
            visible: tile.mark.toString() === ""
            text: tile.gatewayName
            color: "white"
            font.pixelSize: Math.min(22, tile.markHeight / 2 + 4)
            font.weight: Font.Bold
            font.italic: true
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
    }
}
