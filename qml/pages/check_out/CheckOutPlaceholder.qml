import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import "../../platform"

// Where the seat page hands its selection to checkout, until the check-out
// screen stands: it shows the hand-off record it received.
PlaceholderScreen {
    id: screen
    objectName: "checkOutPlaceholder"
    screenTitle: "Checkout"
    // The card gateway's client, the trip and the seat page's hand-off record.
    property QtObject paymentPlugin: null
    property var trip: ({})
    property var seatBookingData: ({})

    Label {
        objectName: "checkOutHandOff"
        anchors.top: parent.top
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.topMargin: 24
        text: (screen.seatBookingData.seatnumbers || []).join(", ") + "  ·  " + screen.seatBookingData.totalprice
        color: "#616161"
    }
}
