import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts

// The card processor's payment sheet: its own card form, shown over the app.
// What is typed here goes only into the processor's confirmation request.
BottomSheet {
    id: root
    objectName: "paymentSheet"
    readerTitle: root.session.merchantName !== "" ? root.session.merchantName : root.session.payLabel
    required property QtObject session
    height: parent ? Math.min(parent.height * 0.85, 460) : 460
    background: Item {}
    Material.theme: session.darkStyle ? Material.Dark : Material.Light

    onOpened: cardNumber.forceActiveFocus()

    contentItem: Rectangle {
        color: root.session.darkStyle ? "#1E1E1E" : "white"
        radius: 16

        ColumnLayout {
            anchors.fill: parent
            anchors.margins: 20
            spacing: 12

            RowLayout {
                Layout.fillWidth: true
                Label {
                    Layout.fillWidth: true
                    text: root.session.merchantName
                    font.pixelSize: 18
                    font.weight: Font.Bold
                    Accessible.role: Accessible.Heading
                }
                ToolButton {
                    Accessible.onPressAction: clicked()
                    objectName: "paymentSheetClose"
                    text: "close"
                    font.family: "Material Icons"
                    font.pixelSize: 22
                    Accessible.name: root.session.closeLabel
                    onClicked: root.dismiss()
                }
            }
            Label {
                objectName: "paymentSheetAmount"
                text: root.session.amountText
                font.pixelSize: 16
                visible: text.length > 0
            }
            SecretTextField {
                id: cardNumber
                objectName: "paymentSheetCardNumber"
                Layout.fillWidth: true
                placeholderText: root.session.cardNumberLabel
                Accessible.name: root.session.cardNumberLabel
                inputMethodHints: Qt.ImhDigitsOnly | Qt.ImhSensitiveData | Qt.ImhNoPredictiveText
                maximumLength: 23
                LayoutMirroring.enabled: false
                horizontalAlignment: Text.AlignLeft
                onAccepted: expiry.forceActiveFocus()
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: 12
                TextField {
                    id: expiry
                    objectName: "paymentSheetExpiry"
                    Layout.fillWidth: true
                    placeholderText: root.session.expiryLabel
                    Accessible.name: root.session.expiryLabel
                    inputMethodHints: Qt.ImhDigitsOnly | Qt.ImhSensitiveData | Qt.ImhNoPredictiveText
                    maximumLength: 7
                    LayoutMirroring.enabled: false
                    onAccepted: cvc.forceActiveFocus()
                }
                SecretTextField {
                    id: cvc
                    objectName: "paymentSheetCvc"
                    Layout.fillWidth: true
                    placeholderText: root.session.cvcLabel
                    Accessible.name: root.session.cvcLabel
                    echoMode: TextInput.Password
                    inputMethodHints: Qt.ImhDigitsOnly | Qt.ImhSensitiveData | Qt.ImhNoPredictiveText
                    maximumLength: 4
                    LayoutMirroring.enabled: false
                    onAccepted: payButton.clicked()
                }
            }
            Label {
                objectName: "paymentSheetError"
                Layout.fillWidth: true
                visible: text.length > 0
                text: root.session.errorText
                color: "#E57373"
                wrapMode: Text.Wrap
            }
            Item { Layout.fillHeight: true }
            Button {
                Accessible.onPressAction: clicked()
                id: payButton
                objectName: "paymentSheetPay"
                Layout.fillWidth: true
                highlighted: true
                enabled: !root.session.busy
                text: root.session.payLabel
                Accessible.name: text
                Keys.onReturnPressed: clicked()
                Keys.onEnterPressed: clicked()
                onClicked: root.session.pay(cardNumber.text, expiry.text, cvc.text)
            }
            BusyIndicator {
                Layout.alignment: Qt.AlignHCenter
                running: root.session.busy
                visible: running
            }
        }
    }
}
