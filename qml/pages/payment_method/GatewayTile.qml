import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import BusApp.Theme

// A gateway's pay tile: its name on a 200 by 50 box of the theme's colour.
ItemDelegate {
    id: tile
    property string gatewayName
    property int markHeight: 40
    implicitWidth: 200
    implicitHeight: 50
    text: gatewayName
    Accessible.name: gatewayName
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()
    Keys.onSpacePressed: clicked()
    background: Rectangle {
        color: Theme.primaryColor
        radius: 6
        border.width: tile.visualFocus ? 3 : 0
        border.color: "#263238"
    }
    contentItem: Label {
        text: tile.gatewayName
        color: "white"
        font.pixelSize: Math.min(22, tile.markHeight / 2 + 4)
        font.weight: Font.Bold
        font.italic: true
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }
}
