import QtQuick
import "../../platform"

PlaceholderScreen {
    objectName: "bookingHistoryPage"
    screenTitle: "Booking History"
}
