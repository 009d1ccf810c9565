import QtQuick
import QtQuick.Controls
import BusApp.Texts
import QtQuick.Controls.Material
import QtQuick.Layouts
import BusApp.Platform

// A screen whose content has not been built yet: a title bar with the way
// back and a short note, so every route opens a real page.
AppPage {
    id: screen
    property string screenTitle
    property bool showAppBar: true

    header: ToolBar {
        visible: screen.showAppBar
        Material.background: Material.primary
        RowLayout {
            anchors.fill: parent
            ToolButton {
                Accessible.onPressAction: clicked()
                objectName: "backButton"
                visible: Navigator.depth > 1
                // Mirrored by its glyph, not by a flip: a flipped button is reported off screen.
                text: screen.LayoutMirroring.enabled ? "arrow_forward" : "arrow_back"
                font.family: "Material Icons"
                font.capitalization: Font.MixedCase
                font.pixelSize: 24
                Accessible.name: Strings.keyBack
                onClicked: Navigator.back()
            }
            Label {
                Layout.fillWidth: true
                text: screen.screenTitle
                color: "white"
                font.pixelSize: 20
                elide: Text.ElideRight
                leftPadding: 8
            }
        }
    }

    Label {
        anchors.centerIn: parent
        width: parent.width - 48
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        text: screen.screenTitle
        color: "#9E9E9E"
        font.pixelSize: 18
    }
}
