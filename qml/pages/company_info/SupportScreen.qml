import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import BusApp.Platform
import BusApp.Screens
import BusApp.Texts
import "../../platform"
import "../widgets"

// Help for the passenger: call the support line, write to the support
// mailbox, or send the contact form. Works with or without a session.
AppPage {
    id: page
    objectName: "supportScreen"

    SupportScreenState {
        id: pageState
    }

    CustomDrawerWidget {
        id: drawer
        host: page
    }

    header: ToolBar {
        Material.background: Material.primary
        Material.foreground: "white"
        RowLayout {
            anchors.fill: parent
            ToolButton {
                Accessible.onPressAction: clicked()
                objectName: "drawerButton"
                text: "menu"
                font.family: "Material Icons"
                font.capitalization: Font.MixedCase
                font.pixelSize: 24
                Accessible.name: Strings.keyMenu
                onClicked: drawer.open()
            }
            Label {
                Layout.fillWidth: true
                text: Strings.support
                color: "white"
                font.pixelSize: 20
                elide: Text.ElideRight
            }
        }
    }

    footer: CommonBottomNavigationBar {
        currentIndex: pageState.currentIndex
        onTabTapped: index => pageState.onTabChanged(index)
    }

    component SupportCard: ItemDelegate {
        id: card
        property color accent
        property string glyph
        property string title
        property string subtitle
        Layout.fillWidth: true
        padding: 16
        focusPolicy: Qt.StrongFocus
        Accessible.name: title
        Accessible.description: subtitle
        Accessible.onPressAction: clicked()
        Keys.onReturnPressed: clicked()
        Keys.onEnterPressed: clicked()
        background: Rectangle {
            radius: 16
            color: "white"
            border.width: card.visualFocus ? 2 : 1
            border.color: card.visualFocus ? card.accent : "#0F000000"
        }
        contentItem: RowLayout {
            spacing: 16
            Rectangle {
                Layout.preferredWidth: 52
                Layout.preferredHeight: 52
                radius: 26
                color: Qt.rgba(card.accent.r, card.accent.g, card.accent.b, 0.1)
                Label {
                    anchors.centerIn: parent
                    text: card.glyph
                    font.family: "Material Icons"
                    font.pixelSize: 28
                    color: card.accent
                    Accessible.ignored: true
                }
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                Label {
                    Layout.fillWidth: true
                    text: card.title
                    font.bold: true
                    font.pixelSize: 16
                    elide: Text.ElideRight
                }
                Label {
                    Layout.fillWidth: true
                    text: card.subtitle
                    color: "#757575"
                    font.pixelSize: 13
                    wrapMode: Text.Wrap
                }
            }
            Label {
                text: "chevron_right"
                font.family: "Material Icons"
                font.pixelSize: 24
                color: "#9E9E9E"
                Accessible.ignored: true
                transform: Scale {
                    origin.x: 12
                    xScale: page.LayoutMirroring.enabled ? -1 : 1
                }
            }
        }
    }

    Flickable {
        id: scroller
        anchors.fill: parent
        contentHeight: column.implicitHeight + 48
        clip: true
        ScrollIndicator.vertical: ScrollIndicator {}

        ColumnLayout {
            id: column
            x: 20
            y: 24
            width: scroller.width - 40
            spacing: 16

            Rectangle {
                Layout.alignment: Qt.AlignHCenter
                Layout.preferredWidth: 110
                Layout.preferredHeight: 110
                radius: 55
                color: Qt.rgba(page.Material.primary.r, page.Material.primary.g, page.Material.primary.b, 0.1)
                Label {
                    anchors.centerIn: parent
                    text: "support_agent"
                    font.family: "Material Icons"
                    font.pixelSize: 60
                    color: page.Material.primary
                    Accessible.ignored: true
                }
            }
            Label {
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: Strings.keySupportHelp
                font.bold: true
                font.pixelSize: 22
                wrapMode: Text.Wrap
            }
            Label {
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: Strings.keySupportMayHelpYouInfoMessage
                color: "#757575"
                font.pixelSize: 14
                wrapMode: Text.Wrap
            }
            SupportCard {
                objectName: "callSupportCard"
                Layout.topMargin: 8
                accent: "#4CAF50"
                glyph: "phone"
                title: Strings.keyCallSupport
                // The number itself, for a passenger who dials it elsewhere.
                subtitle: Strings.keySupportSpeakToTeam + "\n\u2066" + pageState.controller.shownSupportPhoneNumber + "\u2069"
                onClicked: pageState.controller.makeCall()
            }
            SupportCard {
                objectName: "emailSupportCard"
                accent: "#2196F3"
                glyph: "email"
                title: Strings.keyEmailSupport
                // The address itself, for a passenger who writes from elsewhere.
                subtitle: Strings.keySupportEmailResponse
                          + (pageState.controller.supportEmailAddress.length > 0
                             ? "\n\u2066" + pageState.controller.supportEmailAddress + "\u2069" : "")
                onClicked: pageState.controller.sendEmail()
            }
            SupportCard {
                objectName: "contactFormCard"
                accent: "#FF9800"
                glyph: "message"
                title: Strings.keySendMessage
                subtitle: Strings.keySupportContactForm
                onClicked: pageState.openContactForm()
            }
        }
    }
}
