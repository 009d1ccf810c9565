import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import BusApp.Platform
import BusApp.Texts
import "../../platform"

// English or Arabic; a tap asks for confirmation, then the app starts over
// in the chosen language.
AppPage {
    id: screen
    objectName: "languageSelectionScreen"
    readonly property QtObject controller: Controllers.findByName("LanguageController")

    header: ToolBar {
        Material.background: Material.primary
        RowLayout {
            anchors.fill: parent
            ToolButton {
                Accessible.onPressAction: clicked()
                objectName: "languageBackButton"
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
                text: Strings.strSelectLang
                color: "white"
                font.pixelSize: 20
            }
        }
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 20
        spacing: 10

        Repeater {
            model: [{ name: "English", index: 0 }, { name: "العربية", index: 1 }]
            delegate: ItemDelegate {
                id: option
                Accessible.onPressAction: clicked()
                focusPolicy: Qt.StrongFocus
                required property var modelData
                readonly property bool selected: screen.controller && screen.controller.selectedIndex === modelData.index
                objectName: "languageOption" + modelData.index
                Accessible.name: modelData.name
                Accessible.checkable: true
                Accessible.checked: selected
                Accessible.selectable: true
                Accessible.selected: selected
                Layout.fillWidth: true
                Layout.topMargin: 8
                Layout.bottomMargin: 8
                leftPadding: 20
                rightPadding: 20
                topPadding: 16
                bottomPadding: 16
                background: Rectangle {
                    radius: 16
                    color: "white"
                    border.width: 1.5
                    border.color: option.selected ? "#4CAF50" : "transparent"
                }
                contentItem: RowLayout {
                    Label {
                        Layout.fillWidth: true
                        text: option.modelData.name
                        color: "#DD000000"
                        font.pixelSize: 16
                        font.weight: option.selected ? Font.Bold : Font.Normal
                    }
                    Label {
                        visible: option.selected
                        text: "check_circle"
                        font.family: "Material Icons"
                        Accessible.ignored: true
                        font.capitalization: Font.MixedCase
                        font.pixelSize: 24
                        color: "#4CAF50"
                    }
                }
                onClicked: screen.controller.confirmLanguage(modelData.index)
            }
        }
        Item { Layout.fillHeight: true }
    }
}
