import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import BusApp.Platform
import BusApp.Screens
import BusApp.Texts
import "../../platform"

// The passenger entry of a booking: one form per seat; its button keeps the
// form and moves on, and on the last seat completes the booking's list.
AppPage {
    id: page
    objectName: "addMemberScreen"

    property int ticketCount: 1
    readonly property var controller: screenState.controller

    AddMemberScreenState {
        id: screenState
    }

    Component.onCompleted: {
        controller.initialize(ticketCount)
        screenState.firstFrame()
    }
    onTicketCountChanged: controller.initialize(ticketCount)

    // Each passenger's form starts where the typing is to be done: its first
    // empty field (the button once both are filled), not where the last
    // form's button left the keyboard.
    readonly property Item firstEmptyField: nameField.text === "" ? nameField
                                            : mobileField.text === "" ? mobileField : saveButton
    initialFocusItem: firstEmptyField
    // At once, while the key that moved on is still being handled: with a
    // screen reader's bridge on, the keys typed after it are handed on in a
    // burst once the reader has seen them, and a focus move made later
    // would land after some of them (typed into the old field) and then
    // send the next Tab one field too far.
    Connections {
        target: page.controller
        function onNextFormShown() {
            page.firstEmptyField.forceActiveFocus(Qt.OtherFocusReason)
        }
    }

    header: ToolBar {
        Material.background: Material.primary
        RowLayout {
            anchors.fill: parent
            ToolButton {
                Accessible.onPressAction: clicked()
                objectName: "backButton"
                // Mirrored by its glyph, not by a flip: a flipped button is reported off screen.
                text: page.LayoutMirroring.enabled ? "arrow_forward" : "arrow_back"
                font.family: "Material Icons"
                font.capitalization: Font.MixedCase
                font.pixelSize: 24
                Material.foreground: "white"
                Accessible.name: Strings.buttonTextNameBack
                onClicked: Navigator.back()
            }
            Label {
                objectName: "addMemberTitle"
                Layout.fillWidth: true
                text: Strings.addMember + " "
                color: "white"
                font.pixelSize: 20
            }
        }
    }

    Flickable {
        anchors.fill: parent
        contentHeight: column.implicitHeight + 32
        clip: true

        ColumnLayout {
            id: column
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.margins: 16
            y: 16
            spacing: 12

            Label {
                objectName: "memberHeading"
                text: page.controller.formHeading
                font.pixelSize: 18
                font.bold: true
            }
            // A visible label above each field: the hint goes as the passenger types.
            Label {
                objectName: "memberNameLabel"
                Layout.fillWidth: true
                text: Strings.keyFullName
                color: "#616161"
                font.pixelSize: 13
                Accessible.ignored: true
            }
            TextField {
                id: nameField
                objectName: "memberNameField"
                Layout.fillWidth: true
                placeholderText: Strings.keyFullName
                text: page.controller.name
                onTextEdited: page.controller.name = text
                Accessible.name: Strings.keyFullName
                KeyNavigation.tab: mobileField
            }
            Label {
                objectName: "memberMobileLabel"
                Layout.fillWidth: true
                text: Strings.keyMobileNumber
                color: "#616161"
                font.pixelSize: 13
                Accessible.ignored: true
            }
            TextField {
                id: mobileField
                objectName: "memberMobileField"
                Layout.fillWidth: true
                placeholderText: Strings.keyMobileNumber
                inputMethodHints: Qt.ImhDialableCharactersOnly
                text: page.controller.mobile
                onTextEdited: page.controller.mobile = text
                Accessible.name: Strings.keyMobileNumber
                KeyNavigation.tab: saveButton
                Keys.onReturnPressed: page.controller.saveCurrentMember()
            }
            Button {
                Accessible.onPressAction: clicked()
                id: saveButton
                objectName: "saveMemberButton"
                Layout.fillWidth: true
                Layout.preferredHeight: 50
                highlighted: true
                text: page.controller.buttonLabel
                Accessible.name: text
                onClicked: page.controller.saveCurrentMember()
                Keys.onReturnPressed: page.controller.saveCurrentMember()
            }
        }
    }
}
