import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import BusApp.Platform
import BusApp.Screens
import BusApp.Texts
import "../../platform"
import "../authentication"

// The old password, the new one and the new one again. Checked when Update
// is tapped; a shown password is hidden again once its field loses focus.
AppPage {
    id: page
    objectName: "changePasswordPage"
    background: Rectangle { color: "white" }
    property bool submitted: false

    ChangePasswordPageState {
        id: pageState
    }

    function update() {
        page.submitted = true
        pageState.submit(oldField.text, newField.text, repeatField.text)
    }

    header: ToolBar {
        Material.background: Material.primary
        Material.foreground: "white"
        RowLayout {
            anchors.fill: parent
            ToolButton {
                objectName: "changePasswordBackButton"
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
                text: Strings.changePassMust
                color: "white"
                font.pixelSize: 20
                elide: Text.ElideRight
            }
        }
    }

    Flickable {
        id: scroller
        anchors.fill: parent
        contentHeight: form.implicitHeight + 48
        clip: true
        ScrollIndicator.vertical: ScrollIndicator {}

        ColumnLayout {
            id: form
            x: 20
            y: 24
            width: scroller.width - 40
            spacing: 14

            // Errors show once Update has been tapped, not while typing.
            AccountTextField {
                id: oldField
                inputName: "oldPasswordInput"
                label: Strings.oldPassMust
                hint: Strings.enterYOldPassword
                password: true
                onAccepted: newField.input.forceActiveFocus()
            }
            AccountTextField {
                id: newField
                inputName: "newPasswordInput"
                label: Strings.regPassMust
                hint: Strings.enterYPassword
                rule: "password"
                password: true
                submitted: page.submitted
                checksWhileTyping: false
                onAccepted: repeatField.input.forceActiveFocus()
            }
            AccountTextField {
                id: repeatField
                inputName: "repeatPasswordInput"
                label: Strings.regRePassMust
                hint: Strings.enterYPassword
                rule: "repeatPassword"
                other: newField.text
                password: true
                submitted: page.submitted
                checksWhileTyping: false
                onAccepted: page.update()
            }

            Button {
                Accessible.onPressAction: clicked()
                id: updatePasswordButtonControl
                objectName: "updatePasswordButton"
                contentItem: Label {
                    text: updatePasswordButtonControl.text
                    font: updatePasswordButtonControl.font
                    color: "white"
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    elide: Text.ElideRight
                }
                Layout.fillWidth: true
                Layout.topMargin: 8
                Layout.preferredHeight: 50
                text: Strings.update
                font.bold: true
                font.pixelSize: 20
                enabled: !pageState.busy
                highlighted: true
                Accessible.name: text
                onClicked: page.update()
            }
        }
    }
}
