import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import BusApp.Platform
import BusApp.Screens
import BusApp.Texts
import "../../platform"
import "../widgets"

// Password recovery, last step: the new password twice, sent with the code.
AppPage {
    id: page
    objectName: "forgotPasswordRecoveryPage"
    // Not drawn (the page has no bar): what a screen reader names it.
    title: Strings.recoveryPassMust
    background: Rectangle { color: "white" }
    property string slug
    property string code
    property bool submitted: false

    PasswordRecoveryState {
        id: pageState
        slug: page.slug
    }

    function submit() {
        page.submitted = true
        pageState.resetPassword(page.code, password.text, repassword.text)
    }

    Flickable {
        id: scroller
        anchors.fill: parent
        contentHeight: column.implicitHeight + 20
        clip: true

        ColumnLayout {
            id: column
            width: scroller.width
            spacing: 16

            CustomHeaderWidget {
                Layout.fillWidth: true
                headerHeight: 250
            }

            ColumnLayout {
                Layout.fillWidth: true
                Layout.leftMargin: 25
                Layout.rightMargin: 25
                spacing: 12
                Label {
                    Layout.fillWidth: true
                    text: Strings.recoveryPassMust
                    font.pixelSize: 20
                    font.bold: true
                    wrapMode: Text.Wrap
                }
                AccountTextField {
                    id: password
                    inputName: "newPasswordInput"
                    label: Strings.regPassMust
                    hint: Strings.enterYPassword
                    rule: "password"
                    password: true
                    submitted: page.submitted
                }
                AccountTextField {
                    id: repassword
                    inputName: "repeatPasswordInput"
                    label: Strings.regRePassMust
                    hint: Strings.enterYPassword
                    rule: "password"
                    password: true
                    submitted: page.submitted
                    onAccepted: page.submit()
                }
                Button {
                    Accessible.onPressAction: clicked()
                    objectName: "submitPasswordButton"
                    Layout.fillWidth: true
                    Layout.preferredHeight: 50
                    text: Strings.submit.toUpperCase()
                    font.pixelSize: 20
                    font.bold: true
                    highlighted: true
                    Accessible.name: text
                    onClicked: page.submit()
                }
            }
        }
    }
}
