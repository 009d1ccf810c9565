import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import BusApp.Platform
import BusApp.Screens
import BusApp.Texts
import "../../platform"

// One offer: its image, code and title, how long it is valid, its terms, and
// the button that applies it to the next search.
AppPage {
    id: page
    objectName: "offerDetailsScreen"
    property var offer

    OfferDetailsScreenState {
        id: pageState
        offer: page.offer
    }

    header: ToolBar {
        Material.background: "white"
        ToolButton {
            Accessible.onPressAction: clicked()
            objectName: "offerDetailsBackButton"
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
            // Mirrored by its glyph, not by a flip: a flipped button is reported off screen.
            text: page.LayoutMirroring.enabled ? "arrow_forward" : "arrow_back"
            font.family: "Material Icons"
            font.capitalization: Font.MixedCase
            font.pixelSize: 24
            Material.foreground: "black"
            Accessible.name: Strings.buttonTextNameBack
            onClicked: Navigator.back()
        }
        Label {
            anchors.centerIn: parent
            text: Strings.keyOffer
            color: "black"
            font.pixelSize: 20
        }
    }

    component TimelineItem: RowLayout {
        id: step
        property string title
        property string subtitle
        property string icon
        property color accent: "#3498DB"
        property bool isLast: false
        default property alias content: holder.data
        spacing: 12
        Item {
            Layout.preferredWidth: 36
            Layout.fillHeight: true
            Rectangle {
                id: badge
                width: 36
                height: 36
                radius: 18
                color: Qt.rgba(step.accent.r, step.accent.g, step.accent.b, 0.15)
                Label {
                    anchors.centerIn: parent
                    text: step.icon
                    font.family: "Material Icons"
                    font.pixelSize: 20
                    color: step.accent
                    Accessible.ignored: true
                }
            }
            Rectangle {
                visible: !step.isLast
                anchors.top: badge.bottom
                anchors.bottom: parent.bottom
                anchors.horizontalCenter: badge.horizontalCenter
                width: 2
                color: Qt.rgba(step.accent.r, step.accent.g, step.accent.b, 0.3)
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            Layout.bottomMargin: step.isLast ? 0 : 20
            spacing: 4
            Label {
                Layout.fillWidth: true
                text: step.title
                font.bold: true
                font.pixelSize: 16
                wrapMode: Text.Wrap
            }
            Label {
                Layout.fillWidth: true
                visible: holder.children.length === 0
                text: step.subtitle
                color: "#616161"
                wrapMode: Text.Wrap
            }
            ColumnLayout {
                id: holder
                Layout.fillWidth: true
                visible: children.length > 0
                spacing: 4
            }
        }
    }

    Flickable {
        id: scroller
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: applyBar.top
        contentHeight: column.implicitHeight + 32
        clip: true
        ScrollIndicator.vertical: ScrollIndicator {}

        ColumnLayout {
            id: column
            x: 16
            y: 16
            width: scroller.width - 32
            spacing: 24

            // The header: image, a darkening gradient, the code chip and the title.
            Rectangle {
                objectName: "offerHeader"
                Layout.fillWidth: true
                Layout.preferredHeight: 220
                radius: 16
                color: "#EEEEEE"
                clip: true
                Image {
                    id: headerImage
                    anchors.fill: parent
                    source: pageState.image
                    fillMode: Image.PreserveAspectCrop
                    asynchronous: true
                    sourceSize.width: 800
                }
                Label {
                    anchors.centerIn: parent
                    visible: headerImage.status === Image.Error
                    text: "image_not_supported"
                    font.family: "Material Icons"
                    font.pixelSize: 48
                    color: "#9E9E9E"
                    Accessible.ignored: true
                }
                Rectangle {
                    anchors.fill: parent
                    gradient: Gradient {
                        GradientStop { position: 0.4; color: "transparent" }
                        GradientStop { position: 1.0; color: "#B3000000" }
                    }
                }
                ColumnLayout {
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.bottom: parent.bottom
                    anchors.margins: 16
                    spacing: 8
                    Rectangle {
                        objectName: "offerCodeChip"
                        visible: pageState.hasCode
                        implicitWidth: codeLabel.implicitWidth + 20
                        implicitHeight: codeLabel.implicitHeight + 8
                        radius: 8
                        color: "#E6FFFFFF"
                        Label {
                            id: codeLabel
                            anchors.centerIn: parent
                            text: pageState.code
                            font.bold: true
                            color: "black"
                        }
                    }
                    Label {
                        objectName: "offerTitle"
                        Layout.fillWidth: true
                        text: pageState.title
                        color: "white"
                        font.pixelSize: 22
                        font.bold: true
                        wrapMode: Text.Wrap
                        maximumLineCount: 2
                        elide: Text.ElideRight
                    }
                    Label {
                        objectName: "offerDiscount"
                        visible: text !== ""
                        Layout.fillWidth: true
                        text: pageState.discountText
                        color: "white"
                        font.pixelSize: 16
                        font.bold: true
                    }
                }
            }

            ColumnLayout {
                Layout.fillWidth: true
                spacing: 0
                TimelineItem {
                    objectName: "validityStep"
                    Layout.fillWidth: true
                    title: Strings.inLanguage("Valid Upto", "صالح حتى")
                    subtitle: pageState.validityText
                    icon: "calendar_today"
                }
                TimelineItem {
                    objectName: "termsStep"
                    Layout.fillWidth: true
                    title: Strings.termsAndCondition
                    icon: "description"
                    isLast: true
                    Repeater {
                        model: pageState.termsLines
                        delegate: Label {
                            required property string modelData
                            required property int index
                            objectName: "termsLine" + index
                            Layout.fillWidth: true
                            text: "• " + modelData
                            textFormat: Text.PlainText
                            Accessible.name: modelData
                            wrapMode: Text.Wrap
                        }
                    }
                    Label {
                        objectName: "termsText"
                        Layout.fillWidth: true
                        visible: pageState.termsLines.length === 0
                        text: pageState.termsText
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                    }
                }
            }
        }
    }

    Rectangle {
        id: applyBar
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 76
        color: "white"
        Button {
            Accessible.onPressAction: clicked()
            objectName: "applyOfferButton"
            anchors.fill: parent
            anchors.margins: 12
            text: Strings.keyBtnOfferName
            font.bold: true
            Material.background: "#FF5252"
            Material.foreground: "white"
            Accessible.name: text
            Keys.onReturnPressed: clicked()
            Keys.onEnterPressed: clicked()
            onClicked: pageState.applyOffer()
        }
    }
}
