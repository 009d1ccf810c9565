import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import "../../platform"

// PayPal's approval page for an unpaid booking, in a web view; PayPal's
// return executes the payment (the decision is made in C++).
AppPage {
    id: page
    objectName: "paypalRePaymentView"
    required property QtObject state

    header: PaymentAppBar {
        title: page.state.title
        onBackRequested: page.state.close()
    }

    BusyIndicator {
        objectName: "paypalProgress"
        anchors.centerIn: parent
        running: page.state.isLoading || page.state.executing
        visible: running
    }

    // The web engine is loaded only for an address it can show.
    Loader {
        objectName: "paypalWebViewLoader"
        anchors.fill: parent
        active: !page.state.isLoading
        visible: !page.state.executing
        source: "PaypalWebView.qml"
        onLoaded: {
            item.navigationHandler = function(address) { return page.state.navigationRequested(address) }
            item.address = page.state.approvalUrl
        }
    }
}
