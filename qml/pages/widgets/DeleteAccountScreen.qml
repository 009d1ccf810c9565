import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import BusApp.Platform
import BusApp.Screens
import BusApp.Texts
import "../../platform"

// Deleting the account for good: one of six reasons (Other with a text of
// the passenger's own), then a confirmation that waits for a tick.
AppPage {
    id: page
    objectName: "deleteAccountScreen"
    background: Rectangle { color: "#FAFAFA" }

    DeleteAccountScreenState {
        id: pageState
    }

    readonly property color primary: Material.primary
    function tint(alpha) {
        return Qt.rgba(page.primary.r, page.primary.g, page.primary.b, alpha)
    }

    header: ToolBar {
        Material.background: Material.primary
        Material.foreground: "white"
        RowLayout {
            anchors.fill: parent
            ToolButton {
                objectName: "deleteAccountBackButton"
                visible: Navigator.depth > 1
                // Mirrored by its glyph, not by a flip: a flipped button is reported off screen.
                text: page.LayoutMirroring.enabled ? "arrow_forward" : "arrow_back"
                font.family: "Material Icons"
                font.capitalization: Font.MixedCase
                font.pixelSize: 24
                Accessible.name: Strings.keyBack
                Accessible.onPressAction: clicked()
                onClicked: Navigator.back()
            }
            Label {
                Layout.fillWidth: true
                leftPadding: 8
                text: Strings.accountDeleteMenuItem
                color: "white"
                font.pixelSize: 20
                elide: Text.ElideRight
            }
        }
    }

    footer: Rectangle {
        implicitHeight: actions.implicitHeight + 24
        color: "white"
        RowLayout {
            id: actions
            anchors.fill: parent
            anchors.margins: 12
            spacing: 12
            Button {
                Accessible.onPressAction: clicked()
                objectName: "keepAccountButton"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                Layout.preferredHeight: 50
                flat: true
                text: Strings.keyKeepAccount
                Material.foreground: page.primary
                Accessible.name: text
                background: Rectangle {
                    radius: 10
                    color: "transparent"
                    border.width: parent.visualFocus ? 3 : 1.5
                    border.color: page.primary
                }
                onClicked: pageState.keepAccount()
            }
            Button {
                Accessible.onPressAction: clicked()
                objectName: "deleteAccountButton"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                Layout.preferredHeight: 50
                text: Strings.accountDeleteMenuItem
                font.bold: true
                enabled: !pageState.deleting
                Material.background: AppRoot.redAccentColor
                Material.foreground: "white"
                Accessible.name: text
                onClicked: pageState.onDeletePressed(otherText.text)
            }
        }
    }

    Flickable {
        id: scroller
        anchors.fill: parent
        contentHeight: column.implicitHeight + 32
        clip: true
        ScrollIndicator.vertical: ScrollIndicator {}

        ColumnLayout {
            id: column
            x: 16
            y: 16
            width: scroller.width - 32
            spacing: 16

            Rectangle {
                objectName: "deleteAccountHeader"
                Layout.fillWidth: true
                implicitHeight: headerRow.implicitHeight + 32
                radius: 16
                color: page.tint(0.1)
                border.width: 2
                border.color: page.tint(0.3)
                RowLayout {
                    id: headerRow
                    x: 16
                    y: 16
                    width: parent.width - 32
                    spacing: 14
                    Rectangle {
                        Layout.preferredWidth: 56
                        Layout.preferredHeight: 56
                        radius: 28
                        color: page.tint(0.2)
                        Label {
                            anchors.centerIn: parent
                            text: "delete_forever"
                            font.family: "Material Icons"
                            font.pixelSize: 34
                            color: page.primary
                            Accessible.ignored: true
                        }
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 4
                        Label {
                            Layout.fillWidth: true
                            text: Strings.keyHateToSeeYouGo
                            font.bold: true
                            font.pixelSize: 18
                            wrapMode: Text.Wrap
                        }
                        Label {
                            Layout.fillWidth: true
                            text: Strings.keyTellUsWhyLeaving
                            color: "#757575"
                            font.pixelSize: 14
                            wrapMode: Text.Wrap
                        }
                    }
                }
            }

            Pane {
                objectName: "reasonsCard"
                Layout.fillWidth: true
                Material.elevation: 2
                padding: 16
                background: Rectangle {
                    radius: 14
                    color: "white"
                    border.color: "#14000000"
                }
                ColumnLayout {
                    width: parent.width
                    spacing: 6
                    Label {
                        Layout.fillWidth: true
                        Layout.bottomMargin: 6
                        text: Strings.keyDeleteAccountQuestion
                        font.weight: Font.DemiBold
                        wrapMode: Text.Wrap
                    }
                    Repeater {
                        model: pageState.reasons
                        delegate: ItemDelegate {
                            Accessible.onPressAction: clicked()
                            Accessible.onToggleAction: clicked()
                            focusPolicy: Qt.StrongFocus
                            id: tile
                            required property int index
                            required property string modelData
                            readonly property bool selected: pageState.selectedIndex === index
                            objectName: "reasonTile" + index
                            Layout.fillWidth: true
                            padding: 10
                            Accessible.role: Accessible.RadioButton
                            Accessible.name: modelData
                            Accessible.checkable: true
                            Accessible.checked: selected
                            Keys.onReturnPressed: clicked()
                            Keys.onEnterPressed: clicked()
                            onClicked: pageState.selectedIndex = index
                            background: Rectangle {
                                radius: 10
                                color: tile.selected ? page.tint(0.06) : "transparent"
                                border.width: tile.visualFocus ? 2 : (tile.selected ? 1.5 : 0)
                                border.color: page.primary
                                Behavior on color { ColorAnimation { duration: 300 } }
                            }
                            contentItem: RowLayout {
                                spacing: 12
                                Rectangle {
                                    Layout.preferredWidth: 30
                                    Layout.preferredHeight: 30
                                    radius: 15
                                    color: tile.selected ? page.primary : "#EEEEEE"
                                    Behavior on color { ColorAnimation { duration: 300 } }
                                    Label {
                                        anchors.centerIn: parent
                                        text: tile.selected ? "check" : "question_mark"
                                        font.family: "Material Icons"
                                        font.pixelSize: 18
                                        color: tile.selected ? "white" : "#424242"
                                        Accessible.ignored: true
                                    }
                                }
                                Label {
                                    Layout.fillWidth: true
                                    text: tile.modelData
                                    wrapMode: Text.Wrap
                                }
                                Label {
                                    text: tile.selected ? "radio_button_checked" : "radio_button_unchecked"
                                    font.family: "Material Icons"
                                    font.pixelSize: 22
                                    color: tile.selected ? page.primary : "#9E9E9E"
                                    Accessible.ignored: true
                                }
                            }
                        }
                    }
                    // The Other text keeps what was typed while another
                    // reason is picked.
                    Item {
                        Layout.fillWidth: true
                        Layout.preferredHeight: pageState.otherSelected ? otherText.implicitHeight + 8 : 0
                        clip: true
                        Behavior on Layout.preferredHeight {
                            NumberAnimation { duration: 300; easing.type: Easing.InOutQuad }
                        }
                        NoteArea {
                            id: otherText
                            objectName: "otherReasonInput"
                            y: 8
                            width: parent.width
                            visible: pageState.otherSelected
                            placeholderText: Strings.keyPleaseSpecify
                            wrapMode: TextEdit.Wrap
                            Accessible.name: Strings.keyPleaseSpecify
                            height: Math.min(implicitHeight, 3 * font.pixelSize * 1.6 + topPadding + bottomPadding)
                            background: Rectangle {
                                radius: 8
                                color: "white"
                                border.width: otherText.activeFocus ? 2 : 1
                                border.color: otherText.activeFocus ? page.primary : "#BDBDBD"
                            }
                        }
                    }
                }
            }
        }
    }
}
