import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import BusApp.Platform
import BusApp.Texts
import "../../platform"

// The payment-method screen: the amount, the six methods and the pay button.
// The page state (PaymentMethodSelectionState) holds every rule.
AppPage {
    id: page
    objectName: "paymentMethodSelectionScreen"

    required property QtObject pageState
    readonly property color primary: Material.primary

    header: ToolBar {
        Material.background: "white"
        Material.elevation: 0
        RowLayout {
            anchors.fill: parent
            ToolButton {
                Accessible.onPressAction: clicked()
                objectName: "paymentMethodBackButton"
                // Mirrored by its glyph, not by a flip: a flipped button is reported off screen.
                text: page.LayoutMirroring.enabled ? "arrow_forward_ios" : "arrow_back_ios_new"
                font.family: "Material Icons"
                font.capitalization: Font.MixedCase
                font.pixelSize: 22
                Material.foreground: "black"
                Accessible.name: Strings.keyBack
                onClicked: Navigator.back()
                Keys.onReturnPressed: clicked()
            }
            Label {
                objectName: "paymentMethodTitle"
                Layout.fillWidth: true
                text: (page.pageState ? page.pageState.title : "")
                font.pixelSize: 18
                font.bold: true
                color: "black"
                elide: Text.ElideRight
                Accessible.name: text
            }
            Rectangle {
                objectName: "paymentMethodHoldBadge"
                visible: (page.pageState ? page.pageState.holdBadge : "") !== ""
                Layout.rightMargin: 12
                Layout.leftMargin: 12
                implicitWidth: badgeText.implicitWidth + 16
                implicitHeight: 26
                radius: 10
                color: "white"
                border.color: page.primary
                Label {
                    id: badgeText
                    anchors.centerIn: parent
                    text: (page.pageState ? page.pageState.holdBadge : "")
                    color: page.primary
                    font.bold: true
                    // The countdown reads left to right in both languages.
                    LayoutMirroring.enabled: false
                    Accessible.name: text
                }
            }
        }
    }

    Flickable {
        id: body
        anchors.fill: parent
        anchors.bottomMargin: payBar.height
        contentHeight: column.implicitHeight + 32
        clip: true

        ColumnLayout {
            id: column
            x: 16
            y: 16
            width: body.width - 32
            spacing: 12

            Label {
                objectName: "paymentMethodHeading"
                text: (page.pageState ? page.pageState.heading : "")
                font.pixelSize: 18
                font.bold: true
                color: "#212121"
                Accessible.name: text
            }

            Rectangle {
                objectName: "paymentMethodTotal"
                Layout.fillWidth: true
                implicitHeight: totalColumn.implicitHeight + 24
                radius: 12
                color: Qt.rgba(page.primary.r, page.primary.g, page.primary.b, 0.1)
                ColumnLayout {
                    id: totalColumn
                    anchors.centerIn: parent
                    spacing: 4
                    Label {
                        Layout.alignment: Qt.AlignHCenter
                        text: (page.pageState ? page.pageState.totalLabel : "")
                        color: "#424242"
                        Accessible.name: text
                    }
                    Label {
                        objectName: "paymentMethodAmount"
                        Layout.alignment: Qt.AlignHCenter
                        text: (page.pageState ? page.pageState.amountText : "")
                        font.pixelSize: 26
                        font.bold: true
                        color: page.primary
                        LayoutMirroring.enabled: false
                        Accessible.name: text
                    }
                }
            }

            Repeater {
                model: (page.pageState ? page.pageState.options : [])
                delegate: ItemDelegate {
                    Accessible.onPressAction: clicked()
                    Accessible.onToggleAction: clicked()
                    id: row
                    required property var modelData
                    readonly property bool chosen: (page.pageState ? page.pageState.paymentMethod : "") === modelData.id
                    objectName: "paymentOption_" + modelData.id
                    Layout.fillWidth: true
                    implicitHeight: 68
                    focusPolicy: Qt.StrongFocus
                    Accessible.role: Accessible.RadioButton
                    Accessible.name: modelData.title
                    Accessible.checkable: true
                    Accessible.checked: chosen
                    Accessible.selectable: true
                    Accessible.selected: chosen
                    onClicked: page.pageState.select(modelData.id)
                    Keys.onReturnPressed: clicked()
                    Keys.onEnterPressed: clicked()
                    background: Rectangle {
                        radius: 12
                        color: row.chosen ? Qt.rgba(page.primary.r, page.primary.g, page.primary.b, 0.08) : "white"
                        border.width: row.activeFocus ? 3 : (row.chosen ? 2 : 1)
                        border.color: row.chosen || row.activeFocus ? page.primary : "#E0E0E0"
                    }
                    contentItem: RowLayout {
                        spacing: 12
                        Rectangle {
                            Layout.preferredWidth: 40
                            Layout.preferredHeight: 40
                            radius: 8
                            color: row.chosen ? "white" : "#EEEEEE"
                            Label {
                                anchors.centerIn: parent
                                visible: row.modelData.icon !== ""
                                text: row.modelData.icon
                                font.family: "Material Icons"
                                font.pixelSize: 24
                                color: row.chosen ? page.primary : "#212121"
                                Accessible.ignored: true
                            }
                            Image {
                                anchors.fill: parent
                                anchors.margins: 6
                                visible: row.modelData.image !== ""
                                source: row.modelData.image
                                fillMode: Image.PreserveAspectFit
                                Accessible.ignored: true
                            }
                        }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 2
                            Label {
                                Layout.fillWidth: true
                                text: row.modelData.title
                                font.pixelSize: 16
                                font.weight: row.chosen ? Font.DemiBold : Font.Medium
                                color: "#212121"
                                elide: Text.ElideRight
                            }
                            Label {
                                Layout.fillWidth: true
                                visible: row.modelData.subtitle !== ""
                                text: row.modelData.subtitle
                                font.pixelSize: 12
                                color: "#757575"
                                elide: Text.ElideRight
                            }
                        }
                        // The row is the radio button for the keyboard and the
                        // screen reader; this one only shows the choice (and
                        // takes a tap), so it is not a second stop or a second
                        // control read out.
                        RadioButton {
                            objectName: "paymentOptionRadio_" + row.modelData.id
                            checked: row.chosen
                            focusPolicy: Qt.NoFocus
                            Accessible.ignored: true
                            onClicked: page.pageState.select(row.modelData.id)
                        }
                    }
                }
            }
        }
    }

    Rectangle {
        id: payBar
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 76
        color: "white"
        Button {
            Accessible.onPressAction: clicked()
            objectName: "paymentPayButton"
            anchors.fill: parent
            anchors.margins: 12
            enabled: !(page.pageState ? page.pageState.busy : false)
            highlighted: true
            Material.accent: page.primary
            text: !page.pageState ? "" : (page.pageState.busy ? page.pageState.loadingText : page.pageState.payButtonLabel)
            Accessible.name: text
            onClicked: page.pageState._handlePaymentSelection()
            Keys.onReturnPressed: clicked()
            BusyIndicator {
                anchors.verticalCenter: parent.verticalCenter
                anchors.left: parent.left
                anchors.leftMargin: 12
                width: 24
                height: 24
                visible: (page.pageState ? page.pageState.busy : false)
                running: visible
                Material.accent: "white"
            }
        }
    }
}
