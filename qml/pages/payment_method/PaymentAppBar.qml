import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import BusApp.Texts
import BusApp.Theme

// The payment pages' bar: the theme's colour, no shadow, a white back arrow
// and a white bold title.
ToolBar {
    id: bar
    property string title
    signal backRequested()
    Material.background: Theme.primaryColor
    Material.elevation: 0

    RowLayout {
        anchors.fill: parent
        ToolButton {
            Accessible.onPressAction: clicked()
            objectName: "paymentBackButton"
            // Mirrored by its glyph, not by a flip: a flipped button is reported off screen.
            text: bar.LayoutMirroring.enabled ? "arrow_forward" : "arrow_back"
            font.family: "Material Icons"
            font.capitalization: Font.MixedCase
            font.pixelSize: 24
            Material.foreground: "white"
            Accessible.name: Strings.buttonTextNameBack
            onClicked: bar.backRequested()
        }
        Label {
            Layout.fillWidth: true
            text: bar.title
            color: "white"
            font.pixelSize: 20
            font.weight: Font.Bold
            elide: Text.ElideRight
            // Set, so that it follows the layout's direction rather than the
            // title's own ("PayPal" is left to right in Arabic too).
            horizontalAlignment: Text.AlignLeft
            Accessible.role: Accessible.Heading
        }
    }
}
