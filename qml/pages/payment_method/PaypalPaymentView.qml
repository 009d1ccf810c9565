import QtQuick
import "../../platform"

PlaceholderScreen {
    objectName: "paypalPaymentView"
    screenTitle: "PayPal"
}
