import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import BusApp.Platform
import BusApp.Texts

// A title bar in the theme colour with the way back. The arrow takes the
// same back step as the system's back key, so a page with a back rule of its
// own (Navigator.setBackHandler) follows it from both.
ToolBar {
    id: bar
    property string title
    property bool bold: false
    // Shown also with nothing to pop: a page whose back step leads home.
    property bool alwaysShowBack: false
    property bool showBack: alwaysShowBack || Navigator.depth > 1

    Material.background: Material.primary
    Material.elevation: 1
    RowLayout {
        anchors.fill: parent
        spacing: 0
        ToolButton {
            Accessible.onPressAction: clicked()
            objectName: "backButton"
            visible: bar.showBack
            // Mirrored by its glyph, not by a flip: a flipped button is reported off screen.
            text: bar.LayoutMirroring.enabled ? "arrow_forward" : "arrow_back"
            font.family: "Material Icons"
            // Material capitalises button texts; an icon name must stay as written.
            font.capitalization: Font.MixedCase
            font.pixelSize: 24
            Material.foreground: "white"
            Accessible.name: Strings.buttonTextNameBack
            onClicked: Navigator.back()
        }
        Label {
            objectName: "pageTitle"
            Layout.fillWidth: true
            leftPadding: bar.showBack ? 0 : 16
            text: bar.title
            color: "white"
            font.pixelSize: 20
            font.bold: bar.bold
            elide: Text.ElideRight
        }
    }
}
