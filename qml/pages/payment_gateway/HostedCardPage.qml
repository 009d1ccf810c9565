import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import BusApp.Platform
import "../../platform"

// The card gateway's own card page: the card form, then the 3-D Secure
// step. What is typed here goes only to the gateway.
AppPage {
    id: page
    objectName: "hostedCardPage"
    required property QtObject checkout
    readonly property bool ar: checkout.arabic
    // Shown, the page has the keyboard on the step's first field.
    initialFocusItem: checkout.step === "challenge" ? otp : number
    function t(en, arText) { return ar ? arText : en }

    header: ToolBar {
        Material.background: page.checkout.primaryColor
        RowLayout {
            anchors.fill: parent
            ToolButton {
                objectName: "gatewayCloseButton"
                text: "close"
                font.family: "Material Icons"
                // Material capitalises button texts; an icon name must stay as written.
                font.capitalization: Font.MixedCase
                Accessible.onPressAction: clicked()
                font.pixelSize: 24
                Accessible.name: page.t("Close", "إغلاق")
                Material.foreground: "white"
                // As the system back: it asks before the payment is given up.
                // The same question as Escape and the system back.
                onClicked: page.checkout.askToLeave()
            }
            Label {
                Layout.fillWidth: true
                text: page.t("Secure card payment", "دفع آمن بالبطاقة")
                color: "white"
                font.pixelSize: 20
                elide: Text.ElideRight
            }
        }
    }

    ScrollView {
        anchors.fill: parent
        contentWidth: availableWidth

        ColumnLayout {
            width: parent.width
            spacing: 12
            anchors.margins: 16

            Label {
                objectName: "gatewayAmount"
                Layout.fillWidth: true
                Layout.topMargin: 16
                horizontalAlignment: Text.AlignHCenter
                font.pixelSize: 24
                font.bold: true
                text: page.checkout.amountText
            }

            ColumnLayout {
                // Enter in a field of the card form pays, as the button does.
                readonly property Item defaultButton: cardPayButton
                visible: page.checkout.step === "card"
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                spacing: 8

                SecretTextField {
                    id: number
                    objectName: "cardNumberField"
                    Layout.fillWidth: true
                    placeholderText: page.t("Card number", "رقم البطاقة")
                    Accessible.name: placeholderText
                    inputMethodHints: Qt.ImhDigitsOnly | Qt.ImhSensitiveData | Qt.ImhNoPredictiveText
                    maximumLength: 23
                    focus: true
                }
                RowLayout {
                    Layout.fillWidth: true
                    TextField {
                        id: month
                        objectName: "cardExpiryMonthField"
                        Layout.fillWidth: true
                        placeholderText: page.t("MM", "شهر")
                        Accessible.name: page.t("Expiry month", "شهر الانتهاء")
                        inputMethodHints: Qt.ImhDigitsOnly | Qt.ImhSensitiveData
                        maximumLength: 2
                    }
                    TextField {
                        id: year
                        objectName: "cardExpiryYearField"
                        Layout.fillWidth: true
                        placeholderText: page.t("YY", "سنة")
                        Accessible.name: page.t("Expiry year", "سنة الانتهاء")
                        inputMethodHints: Qt.ImhDigitsOnly | Qt.ImhSensitiveData
                        maximumLength: 4
                    }
                    SecretTextField {
                        id: cvc
                        objectName: "cardCvcField"
                        Layout.fillWidth: true
                        placeholderText: page.t("Security code", "رمز الأمان")
                        Accessible.name: placeholderText
                        echoMode: TextInput.Password
                        inputMethodHints: Qt.ImhDigitsOnly | Qt.ImhSensitiveData
                        maximumLength: 4
                    }
                }
                TextField {
                    id: holder
                    objectName: "cardHolderField"
                    Layout.fillWidth: true
                    placeholderText: page.t("Name on card", "الاسم على البطاقة")
                    Accessible.name: placeholderText
                    inputMethodHints: Qt.ImhSensitiveData | Qt.ImhNoPredictiveText
                }
                Button {
                    id: cardPayButton
                    objectName: "cardPayButton"
                    Accessible.onPressAction: clicked()
                    Layout.fillWidth: true
                    enabled: !page.checkout.busy
                    highlighted: true
                    Material.accent: page.checkout.primaryColor
                    text: page.t("Pay ", "ادفع ") + page.checkout.amountText
                    Accessible.name: text
                    Keys.onReturnPressed: clicked()
                    Keys.onEnterPressed: clicked()
                    onClicked: page.checkout.submitCard(number.text, month.text, year.text, cvc.text, holder.text)
                }
            }

            ColumnLayout {
                readonly property Item defaultButton: challengeSubmitButton
                visible: page.checkout.step === "challenge"
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                spacing: 8

                Label {
                    objectName: "challengeNote"
                    Layout.fillWidth: true
                    wrapMode: Text.Wrap
                    text: page.t("3-D Secure: enter the one-time code your bank sent you.",
                                 "التحقق الآمن: أدخل الرمز الذي أرسله البنك إليك.")
                }
                SecretTextField {
                    id: otp
                    objectName: "challengeCodeField"
                    Layout.fillWidth: true
                    placeholderText: page.t("One-time code", "رمز التحقق")
                    Accessible.name: placeholderText
                    inputMethodHints: Qt.ImhDigitsOnly | Qt.ImhSensitiveData
                    maximumLength: 8
                    focus: page.checkout.step === "challenge"
                }
                Button {
                    id: challengeSubmitButton
                    objectName: "challengeSubmitButton"
                    Accessible.onPressAction: clicked()
                    Layout.fillWidth: true
                    enabled: !page.checkout.busy
                    highlighted: true
                    Material.accent: page.checkout.primaryColor
                    text: page.t("Confirm", "تأكيد")
                    Accessible.name: text
                    Keys.onReturnPressed: clicked()
                    Keys.onEnterPressed: clicked()
                    onClicked: page.checkout.submitChallenge(otp.text)
                }
            }

            BusyIndicator {
                Layout.alignment: Qt.AlignHCenter
                running: page.checkout.busy
                visible: running
            }
            // Close or back while a card step is on its way: the page waits for the gateway.
            Label {
                objectName: "gatewayLeavingNote"
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                visible: text.length > 0
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                text: page.checkout.leavingText
            }
            Label {
                objectName: "gatewayError"
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                visible: text.length > 0
                wrapMode: Text.Wrap
                color: "#C62828"
                text: page.checkout.errorText
            }
        }
    }
}
