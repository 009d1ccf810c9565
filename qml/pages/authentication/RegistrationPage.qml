import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import BusApp.Platform
import BusApp.Screens
import BusApp.Texts
import "../../platform"
import "../widgets"

// Sign-up: name, e-mail, mobile number, the password twice and the terms.
AppPage {
    id: page
    objectName: "registrationPage"
    // Not drawn (the page has no bar): what a screen reader names it.
    title: Strings.signUp
    background: Rectangle { color: "white" }
    property bool submitted: false

    RegistrationPageState {
        id: pageState
    }

    function submit() {
        page.submitted = true
        if (!terms.checked)
            return
        pageState.submit(firstName.text, lastName.text, email.text, mobile.text, password.text, repassword.text,
                     terms.checked)
    }

    Flickable {
        id: scroller
        anchors.fill: parent
        contentHeight: Math.max(height, stack.implicitHeight)
        clip: true
        ScrollIndicator.vertical: ScrollIndicator {}

        Item {
            id: stack
            width: scroller.width
            implicitHeight: form.y + form.implicitHeight + 10

            CustomHeaderWidget {
                objectName: "registrationHeader"
                width: parent.width
                headerHeight: 150
            }

            ColumnLayout {
                id: form
                x: 25
                y: 50
                width: stack.width - 50
                spacing: 12

                Label {
                    text: Strings.signUp
                    color: "white"
                    font.pixelSize: 20
                    font.bold: true
                }
                Label {
                    objectName: "registrationSubtitle"
                    Layout.fillWidth: true
                    text: Strings.signUpBelowText + pageState.appDisplayName + " " + Strings.keyService
                    color: "white"
                    font.pixelSize: 10
                    wrapMode: Text.Wrap
                }
                Item { Layout.preferredHeight: 40 }

                AccountTextField {
                    id: firstName
                    inputName: "regFirstNameInput"
                    label: Strings.regFirstName
                    hint: Strings.enterYFirstName
                    rule: "firstName"
                    submitted: page.submitted
                }
                AccountTextField {
                    id: lastName
                    inputName: "regLastNameInput"
                    label: Strings.regLastName
                    hint: Strings.enterYLastName
                    rule: "lastName"
                    submitted: page.submitted
                }
                AccountTextField {
                    id: email
                    inputName: "regEmailInput"
                    label: Strings.regEmailAddressMust
                    hint: Strings.enterYMail
                    rule: "registrationEmail"
                    hints: Qt.ImhEmailCharactersOnly
                    submitted: page.submitted
                }
                AccountTextField {
                    id: mobile
                    inputName: "regMobileInput"
                    label: Strings.regMobileNumberMust
                    hint: Strings.enterYMobileNumber
                    rule: "mobile"
                    hints: Qt.ImhDialableCharactersOnly
                    submitted: page.submitted
                }
                AccountTextField {
                    id: password
                    inputName: "regPasswordInput"
                    label: Strings.regPassMust
                    hint: Strings.enterYPassword
                    rule: "password"
                    password: true
                    submitted: page.submitted
                }
                AccountTextField {
                    id: repassword
                    inputName: "regRepasswordInput"
                    label: Strings.regRePassMust
                    hint: Strings.enterYPassword
                    rule: "password"
                    password: true
                    submitted: page.submitted
                }

                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 0
                    RowLayout {
                        Layout.fillWidth: true
                        CheckBox {
                            id: terms
                            objectName: "termsCheckBox"
                            function activate() { toggle(); toggled(); clicked() }
                            Accessible.onPressAction: activate()
                            Accessible.onToggleAction: activate()
                            Keys.onReturnPressed: activate()
                            Keys.onEnterPressed: activate()
                            Accessible.name: Strings.regIAcceptTermsConditions
                        }
                        Label {
                            Layout.fillWidth: true
                            text: Strings.regIAcceptTermsConditions
                            color: "#9E9E9E"
                            font.pixelSize: 12
                            wrapMode: Text.Wrap
                        }
                        Button {
                            Accessible.onPressAction: clicked()
                            objectName: "termsLink"
                            flat: true
                            // Named after what it opens ("On Tap" says nothing).
                            text: Strings.termsAndCondition
                            font.italic: true
                            font.capitalization: Font.MixedCase
                            Material.foreground: Material.primary
                            Accessible.name: text
                            onClicked: pageState.openTerms()
                        }
                    }
                    Label {
                        objectName: "termsError"
                        Layout.fillWidth: true
                        visible: page.submitted && !terms.checked
                        text: Strings.regNeedAcceptTermsConditions
                        color: "#D32F2F"
                        font.pixelSize: 12
                        wrapMode: Text.Wrap
                    }
                }

                Button {
                    Accessible.onPressAction: clicked()
                    objectName: "registerButton"
                    Layout.fillWidth: true
                    Layout.preferredHeight: 50
                    text: Strings.register.toUpperCase()
                    font.pixelSize: 16
                    font.bold: true
                    highlighted: true
                    // No foreground of its own: with one, the style draws a
                    // highlighted button's text dark on the theme colour.
                    Accessible.name: text
                    onClicked: page.submit()
                }

                RowLayout {
                    Layout.alignment: Qt.AlignHCenter
                    Label {
                        text: Strings.alreadyHaveAccount
                    }
                    Button {
                        Accessible.onPressAction: clicked()
                        objectName: "signInLink"
                        flat: true
                        text: Strings.signIn
                        font.bold: true
                        font.capitalization: Font.MixedCase
                        Material.foreground: Material.primary
                        Accessible.name: text
                        onClicked: pageState.openSignIn()
                    }
                }
            }
        }
    }
}
