import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import BusApp.Screens
import "../../platform"

// The card gateway's own wallet page: the QR code to scan in the wallet
// app, shown until the wallet has paid.
AppPage {
    id: page
    objectName: "walletQrPage"
    required property QtObject checkout
    function t(en, arText) { return checkout.arabic ? arText : en }
    function given(key, fallback) { var v = checkout.qrText(key); return v.length > 0 ? v : fallback }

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
                // The same question as Escape and the system back.
                onClicked: page.checkout.askToLeave()
            }
            Label {
                Layout.fillWidth: true
                text: page.given("title", page.t("Meeza QR Payment", "الدفع عبر ميزة QR"))
                color: "white"
                font.pixelSize: 20
                elide: Text.ElideRight
            }
        }
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 16
        spacing: 12

        Label {
            objectName: "gatewayAmount"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            font.pixelSize: 24
            font.bold: true
            text: page.checkout.amountText
        }
        Label {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            font.bold: true
            text: page.given("scanToInitiate", page.t("Scan to Pay", "امسح للدفع"))
        }
        // The code the wallet's camera reads. A painted symbol, so the
        // window's right-to-left mirroring leaves it as it is.
        Rectangle {
            objectName: "walletQrFrame"
            Layout.alignment: Qt.AlignHCenter
            implicitWidth: 220
            implicitHeight: 220
            border.color: page.checkout.primaryColor
            border.width: 2
            radius: 8
            QrCode {
                id: qrCode
                objectName: "walletQrCode"
                anchors.fill: parent
                anchors.margins: 6
                text: page.checkout.qrCode
                visible: moduleCount > 0
                Accessible.role: Accessible.Graphic
                Accessible.name: page.t("QR code to scan with your wallet app", "رمز QR للمسح بتطبيق محفظتك")
            }
            Label {
                objectName: "walletQrError"
                anchors.fill: parent
                anchors.margins: 12
                visible: qrCode.error.length > 0
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                text: page.t("The QR code cannot be shown. Please choose another way to pay.",
                             "تعذر عرض رمز QR. يرجى اختيار طريقة دفع أخرى.")
            }
            // No code to draw: the gateway page says why.
            Label {
                objectName: "walletGatewayError"
                anchors.fill: parent
                anchors.margins: 12
                visible: page.checkout.qrCode.length === 0 && text.length > 0
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                text: page.checkout.errorText
            }
            BusyIndicator {
                anchors.centerIn: parent
                running: page.checkout.qrCode.length === 0 && page.checkout.errorText.length === 0
                visible: running
                Accessible.name: page.t("Loading", "جارٍ التحميل")
            }
        }
        Label {
            objectName: "gatewayLeavingNote"
            Layout.fillWidth: true
            visible: text.length > 0
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            font.bold: true
            text: page.checkout.leavingText
        }
        Label {
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            text: page.given("loadingTitle", page.t("We are waiting for you", "في انتظارك"))
        }
        Label {
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            text: page.given("scanToFinish", page.t("Please scan the QR code within your mobile wallet app to complete the transaction.",
                                                "يرجى مسح رمز QR من تطبيق محفظتك على الهاتف لإتمام العملية."))
        }
        Label {
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            color: "#C62828"
            text: page.given("doNotClose", page.t("Do not close this page", "لا تغلق هذه الصفحة"))
        }
        Label {
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            color: "grey"
            text: page.given("noNotificationReceived", page.t("Don't receive a notification?", "لم يصلك إشعار؟")) + " " + page.checkout.walletPhone
        }
        Item { Layout.fillHeight: true }
    }
}
