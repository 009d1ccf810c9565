import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import BusApp.Platform
import BusApp.Texts
import "../../platform"

// The gateway's web page for the payment methods that open one. No road
// gives it an address yet, so it says the method is coming soon instead of
// waiting for ever.
AppPage {
    id: page
    objectName: "paypalPaymentView"

    header: PaymentAppBar {
        title: "PayPal"
        onBackRequested: Navigator.back()
    }

    Label {
        objectName: "paymentComingSoon"
        anchors.centerIn: parent
        width: parent.width - 48
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        text: Strings.keyPaymentMethodComingSoon
        color: "#757575"
        font.pixelSize: 16
    }
}
