import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts

// One row of the side menu: an icon in the theme colour and a title.
ItemDelegate {
    id: row
    focusPolicy: Qt.StrongFocus
    property string title
    property string iconName
    signal tapped()

    Accessible.name: title
    Accessible.onPressAction: clicked()
    leftInset: 8
    rightInset: 8
    topInset: 2
    bottomInset: 2
    leftPadding: 24
    rightPadding: 24
    onClicked: row.tapped()

    background: Rectangle {
        radius: 8
        color: row.down || row.hovered
               ? Qt.rgba(row.Material.primary.r, row.Material.primary.g, row.Material.primary.b, 0.05)
               : "transparent"
    }
    contentItem: RowLayout {
        spacing: 20
        Label {
            id: icon
            objectName: row.objectName + "Icon"
            text: row.iconName
            font.family: "Material Icons"
            Accessible.ignored: true
            font.capitalization: Font.MixedCase
            font.pixelSize: 24
            color: row.Material.primary
            // A sign that points the way out points the reading way: the
            // icon font has no mirrored twin, so the glyph is flipped.
            readonly property bool pointsAlong: row.iconName === "logout" || row.iconName === "login"
            transform: Scale {
                origin.x: icon.width / 2
                xScale: icon.pointsAlong && row.mirrored ? -1 : 1
            }
        }
        Label {
            Layout.fillWidth: true
            text: row.title
            font.pixelSize: 17
            font.weight: Font.Medium
            color: Qt.rgba(0, 0, 0, 0.87)
            elide: Text.ElideRight
        }
    }
}
