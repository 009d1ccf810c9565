import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import BusApp.Platform
import BusApp.Screens
import BusApp.Texts
import "../../platform"
import "../widgets"

// Password recovery, second step: the four-digit code from the e-mail.
AppPage {
    id: page
    objectName: "forgotPasswordVerificationPage"
    // Not drawn (the page has no bar): what a screen reader names it.
    title: Strings.verification
    background: Rectangle { color: "white" }
    property string slug
    property string email
    // The code kept once its four digits were entered.
    property string code
    property bool complete: false

    PasswordRecoveryState {
        id: pageState
        slug: page.slug
        email: page.email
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
                headerHeight: 300
            }

            ColumnLayout {
                Layout.fillWidth: true
                Layout.leftMargin: 25
                Layout.rightMargin: 25
                spacing: 16
                Label {
                    Layout.fillWidth: true
                    text: Strings.verification
                    font.pixelSize: 35
                    color: "#8A000000"
                }
                Label {
                    Layout.fillWidth: true
                    text: Strings.enterVerificationCodeSendEmail
                    color: "#8A000000"
                    wrapMode: Text.Wrap
                }

                // The one-time-code field: four digit boxes over one input.
                Item {
                    Layout.alignment: Qt.AlignHCenter
                    Layout.preferredWidth: 300
                    Layout.preferredHeight: 64
                    // The code is a secret: a reader is told how many boxes
                    // are filled, never the digits.
                    SecretTextField {
                        id: codeInput
                        objectName: "verificationCodeInput"
                        anchors.fill: parent
                        opacity: 0
                        background: null
                        maximumLength: 4
                        inputMethodHints: Qt.ImhDigitsOnly | Qt.ImhSensitiveData
                        validator: RegularExpressionValidator { regularExpression: /[0-9]{0,4}/ }
                        focus: true
                        Accessible.name: Strings.verification
                        onTextChanged: {
                            if (text.length === 4) {
                                page.code = text
                                page.complete = true
                            }
                        }
                    }
                    Row {
                        anchors.centerIn: parent
                        spacing: 25
                        Repeater {
                            model: 4
                            delegate: Item {
                                required property int index
                                objectName: "verificationCodeBox" + index
                                width: 50
                                height: 60
                                Accessible.role: Accessible.StaticText
                                Accessible.name: pageState.codeBoxName(index, codeInput.text)
                                Label {
                                    anchors.centerIn: parent
                                    Accessible.ignored: true
                                    text: codeInput.text.length > index ? codeInput.text.charAt(index) : ""
                                    font.pixelSize: 30
                                }
                                Rectangle {
                                    anchors.bottom: parent.bottom
                                    width: parent.width
                                    height: codeInput.activeFocus && codeInput.text.length === index ? 3 : 2
                                    color: codeInput.activeFocus && codeInput.text.length === index
                                           ? page.Material.primary : "#9E9E9E"
                                }
                            }
                        }
                    }
                    MouseArea {
                        anchors.fill: parent
                        onClicked: codeInput.forceActiveFocus()
                    }
                }

                RowLayout {
                    Layout.alignment: Qt.AlignHCenter
                    Label {
                        text: Strings.ifDoNotReceiveCode
                        color: "#61000000"
                    }
                    Button {
                        Accessible.onPressAction: clicked()
                        objectName: "resendCodeLink"
                        flat: true
                        text: Strings.resend
                        font.bold: true
                        font.capitalization: Font.MixedCase
                        enabled: !pageState.busy
                        Material.foreground: "#FF9800"
                        Accessible.name: text
                        onClicked: pageState.resendCode()
                    }
                }

                Button {
                    Accessible.onPressAction: clicked()
                    objectName: "verifyButton"
                    Layout.fillWidth: true
                    Layout.preferredHeight: 50
                    enabled: page.complete
                    text: Strings.verify.toUpperCase()
                    font.pixelSize: 20
                    Accessible.name: text
                    contentItem: Label {
                        text: parent.text
                        font: parent.font
                        color: "white"
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                    }
                    background: Rectangle {
                        radius: 10
                        border.width: parent.visualFocus ? 3 : 0
                        border.color: "#2C3E50"
                        gradient: Gradient {
                            orientation: Gradient.Horizontal
                            GradientStop { position: 0; color: page.complete ? page.Material.primary : "#AAAAAA" }
                            GradientStop {
                                position: 1
                                color: page.complete ? Qt.darker(page.Material.primary, 1.2) : "#757575"
                            }
                        }
                    }
                    onClicked: pageState.openNewPassword(page.code)
                }
            }
        }
    }
}
