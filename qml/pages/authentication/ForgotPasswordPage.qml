import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import BusApp.Platform
import BusApp.Screens
import BusApp.Texts
import "../../platform"
import "../widgets"

// Password recovery, first step: the e-mail address the code is mailed to.
AppPage {
    id: page
    objectName: "forgotPasswordPage"
    // Not drawn (the page has no bar): what a screen reader names it.
    title: Strings.forgetPassword
    background: Rectangle { color: "white" }
    property bool submitted: false

    PasswordRecoveryState {
        id: pageState
    }

    function send() {
        page.submitted = true
        pageState.sendCode(email.text)
    }

    Flickable {
        id: scroller
        anchors.fill: parent
        contentHeight: column.implicitHeight + 20
        clip: true

        ColumnLayout {
            id: column
            width: scroller.width
            spacing: 12

            Item {
                Layout.fillWidth: true
                Layout.preferredHeight: 250
                CustomHeaderWidget {
                    width: parent.width
                    headerHeight: 250
                }
                ToolButton {
                    Accessible.onPressAction: clicked()
                    objectName: "forgotBackButton"
                    // At the leading edge: anchors follow the mirroring in Arabic, x does not.
                    anchors.left: parent.left
                    anchors.leftMargin: 10
                    y: 50
                    // Mirrored by its glyph, not by a flip: a flipped button is reported off screen.
                    text: page.LayoutMirroring.enabled ? "arrow_forward" : "arrow_back"
                    font.family: "Material Icons"
                    font.capitalization: Font.MixedCase
                    font.pixelSize: 24
                    Material.foreground: "white"
                    Accessible.name: Strings.buttonTextNameBack
                    onClicked: Navigator.back()
                }
            }

            ColumnLayout {
                Layout.fillWidth: true
                Layout.leftMargin: 25
                Layout.rightMargin: 25
                spacing: 12
                Label {
                    Layout.fillWidth: true
                    text: Strings.forgetPassword
                    font.pixelSize: 35
                    font.bold: true
                    color: "#8A000000"
                    wrapMode: Text.Wrap
                }
                Label {
                    Layout.fillWidth: true
                    text: Strings.emailAccountSubTitle
                    font.bold: true
                    color: "#8A000000"
                    wrapMode: Text.Wrap
                }
                Label {
                    Layout.fillWidth: true
                    text: Strings.forgetPassDetailsText
                    color: "#61000000"
                    wrapMode: Text.Wrap
                }
                AccountTextField {
                    id: email
                    inputName: "forgotEmailInput"
                    label: Strings.regEmailAddressMust
                    hint: Strings.enterYMail
                    rule: "recoveryEmail"
                    hints: Qt.ImhEmailCharactersOnly
                    // Checked when SEND is pressed.
                    touched: false
                    submitted: page.submitted
                    onAccepted: page.send()
                }
                Button {
                    Accessible.onPressAction: clicked()
                    objectName: "sendCodeButton"
                    Layout.fillWidth: true
                    Layout.preferredHeight: 50
                    text: Strings.send.toUpperCase()
                    font.pixelSize: 16
                    font.bold: true
                    highlighted: true
                    Accessible.name: text
                    onClicked: page.send()
                }
                RowLayout {
                    Layout.alignment: Qt.AlignHCenter
                    Label {
                        text: Strings.inLanguage("Remember your password?", "تذكرت كلمة المرور؟")
                    }
                    Button {
                        Accessible.onPressAction: clicked()
                        objectName: "rememberLoginLink"
                        flat: true
                        text: Strings.login
                        font.bold: true
                        font.capitalization: Font.MixedCase
                        Material.foreground: Material.primary
                        Accessible.name: text
                        onClicked: Navigator.pushNamedFromQml("/login")
                    }
                }
            }
        }
    }
}
