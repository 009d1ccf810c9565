import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import "../../platform"

// Seat selection of one trip: the seat map, the boarding and dropping
// points and the way on to checkout. Until the seat map lands here it shows
// which trip was handed over.
PlaceholderScreen {
    id: screen
    objectName: "pickupAndDropPage"
    screenTitle: trip && trip.companyName ? trip.companyName : "Seat selection"
    // The trip record as handed over by its card.
    property var trip: ({})
    property string subtripId
    property string journeyDateText

    Label {
        objectName: "pickupAndDropTrip"
        anchors.top: parent.top
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.topMargin: 24
        text: screen.subtripId + "  " + screen.journeyDateText
        color: "#616161"
    }
}
