import QtQuick
import QtQuick.Controls
import BusApp.Screens

// The card processor's pay tile of an unpaid booking.
GatewayTile {
    id: tile
    objectName: "stripeRePaymentTile"
    required property string bookingId
    required property string paidAmount
    required property string payMethod
    gatewayName: "Stripe"
    mark: "qrc:/assets/images/stripe.png"
    enabled: !stripe.busy

    StripeRePaymentState { id: stripe }
    onClicked: {
        stripe.setBooking(tile.bookingId, tile.paidAmount, tile.payMethod)
        stripe.tap()
    }
}
