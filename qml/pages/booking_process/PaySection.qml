import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import BusApp.Screens
import BusApp.Theme
import "../payment_method"

// The pay section of an unpaid booking: the gateways the service lists and
// the chosen one's pay tile.
ColumnLayout {
    id: section
    objectName: "paySection"
    required property string bookingId
    required property string paidAmount
    spacing: 16

    PaySectionState {
        id: pay
        Component.onCompleted: setBooking(section.bookingId, section.paidAmount)
    }
    onBookingIdChanged: pay.setBooking(section.bookingId, section.paidAmount)
    onPaidAmountChanged: pay.setBooking(section.bookingId, section.paidAmount)

    Item {
        Layout.fillWidth: true
        Layout.preferredHeight: 32
        Rectangle { anchors.verticalCenter: parent.verticalCenter; width: parent.width; height: 1; color: "#E0E0E0" }
    }
    Label {
        text: pay.heading
        font.pixelSize: 16
        font.weight: Font.Bold
        Accessible.role: Accessible.Heading
    }
    Label {
        objectName: "noOnlinePaymentSystem"
        visible: pay.noOptions
        text: pay.noOptionsText
    }
    Repeater {
        model: pay.options
        delegate: Pane {
            id: optionCard
            required property var modelData
            Layout.fillWidth: true
            // The toolkit takes whole elevations only.
            Material.elevation: 6
            padding: 0
            RadioButton {
                objectName: "payOption_" + optionCard.modelData.id
                width: parent.width
                text: optionCard.modelData.label
                Accessible.name: optionCard.modelData.spokenName
                checked: pay.selectedId === optionCard.modelData.id && optionCard.modelData.id !== 0
                Material.accent: Theme.primaryColor
                onToggled: pay.selectedId = optionCard.modelData.id
                // What a tap does: pick it if it is not picked yet.
                function activate() { if (!checked) { toggle(); toggled() } clicked() }
                Accessible.onPressAction: activate()
                Accessible.onToggleAction: activate()
                Keys.onReturnPressed: activate()
                Keys.onEnterPressed: activate()
            }
        }
    }
    Loader {
        objectName: "payArea"
        Layout.alignment: Qt.AlignHCenter
        sourceComponent: {
            switch (pay.payArea) {
            case "paypal": return payPalTile
            case "paystack": return payStackTile
            case "stripe": return stripeTile
            case "razorpay": return razorTile
            case "flutterwave": return flutterTile
            default: return makePaymentButton
            }
        }
    }

    Component {
        id: makePaymentButton
        Button {
            Accessible.onPressAction: clicked()
            objectName: "makePaymentButton"
            text: pay.makePaymentText.trim()
            Accessible.name: text
            leftPadding: 40
            rightPadding: 40
            icon.source: ""
            highlighted: true
            Material.background: Theme.primaryColor
            onClicked: pay.makePayment()
        }
    }
    Component { id: payPalTile; GatewayTile { objectName: "payPalTile"; gatewayName: "PayPal"; onClicked: pay.payPalTapped() } }
    Component { id: payStackTile; GatewayTile { objectName: "payStackTile"; gatewayName: "Paystack"; onClicked: pay.payStackTapped() } }
    Component { id: razorTile; GatewayTile { objectName: "razorPayTile"; gatewayName: "Razorpay"; onClicked: pay.razorPayTapped() } }
    Component { id: flutterTile; GatewayTile { objectName: "flutterWaveTile"; gatewayName: "Flutterwave"; markHeight: 100; onClicked: pay.flutterWaveTapped() } }
    Component {
        id: stripeTile
        StripeRePayment {
            bookingId: section.bookingId
            paidAmount: section.paidAmount
            payMethod: String(pay.selectedId)
        }
    }
}
