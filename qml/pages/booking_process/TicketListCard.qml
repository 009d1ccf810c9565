import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import BusApp.Texts
import "../widgets"

// One booking of the history: operator, booking id and date, the route and
// the amount; the cancel button on upcoming, active bookings.
Pane {
    id: card
    required property int index
    required property string bookingId
    required property string companyName
    required property string logo
    required property bool badge
    required property string dateText
    required property string fromName
    required property string toName
    required property string amount
    required property bool showCancel
    property int tabIndex: 0
    signal open()
    signal cancel()
    // The keyboard reached one of the card's controls.
    signal focusReached()

    objectName: "ticketCard_" + bookingId
    padding: 12
    Material.elevation: 2
    background: CardBackground { radius: 10 }

    ColumnLayout {
        width: parent.width
        spacing: 8

        ItemDelegate {
            Accessible.onPressAction: clicked()
            id: openArea
            objectName: "ticketCardOpen_" + card.bookingId
            Layout.fillWidth: true
            padding: 0
            focusPolicy: Qt.StrongFocus
            Accessible.name: card.companyName + ", " + Strings.keyBookingID + ": " + card.bookingId
            onClicked: card.open()
            onActiveFocusChanged: if (activeFocus) card.focusReached()
            Keys.onReturnPressed: card.open()
            Keys.onEnterPressed: card.open()
            Keys.onSpacePressed: card.open()
            contentItem: ColumnLayout {
                spacing: 8
                RowLayout {
                    spacing: 12
                    Rectangle {
                        width: 40; height: 40; radius: 20
                        color: "white"
                        border.color: "#EEEEEE"
                        Image {
                            anchors.fill: parent
                            anchors.margins: 4
                            source: card.logo
                            fillMode: Image.PreserveAspectFit
                            asynchronous: true
                            sourceSize.width: 64
                        }
                    }
                    Label {
                        Layout.fillWidth: true
                        text: card.companyName
                        font.pixelSize: 16
                        font.bold: true
                        elide: Text.ElideRight
                        maximumLineCount: 1
                    }
                    Label {
                        objectName: "cancellableBadge_" + card.bookingId
                        visible: card.badge
                        text: Strings.ticketsCancellableBadge
                        color: "white"
                        font.pixelSize: 11
                        padding: 4
                        background: Rectangle { color: "#4CAF50"; radius: 8 }
                    }
                }
                Rectangle { Layout.fillWidth: true; height: 1; color: "#EEEEEE" }
                RowLayout {
                    Label {
                        Layout.fillWidth: true
                        text: Strings.keyBookingID + ": " + card.bookingId
                        color: Material.primary
                        font.pixelSize: 12
                        font.bold: true
                    }
                    Label {
                        objectName: "ticketDate_" + card.bookingId
                        text: card.dateText
                        color: "#9E9E9E"
                        font.pixelSize: 12
                    }
                }
                RowLayout {
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 2
                        Label { text: card.fromName; font.pixelSize: 16; font.bold: true; elide: Text.ElideRight; Layout.fillWidth: true }
                        Label {
                            text: "arrow_downward"
                            font.family: "Material Icons"
                            font.pixelSize: 16
                            color: "#BDBDBD"
                            Accessible.ignored: true
                        }
                        Label { text: card.toName; font.pixelSize: 16; font.bold: true; elide: Text.ElideRight; Layout.fillWidth: true }
                    }
                    Label {
                        text: card.amount
                        color: Material.primary
                        font.pixelSize: 18
                        font.bold: true
                    }
                }
            }
        }

        Button {
            Accessible.onPressAction: clicked()
            objectName: "ticketCancel_" + card.bookingId
            visible: card.tabIndex === 0 && card.showCancel
            Layout.fillWidth: true
            Layout.topMargin: 8
            flat: true
            text: Strings.ticketsPageCancelBtn
            // Read out of its card, it says which booking it cancels.
            Accessible.name: Strings.keyCancelBookingNamed.arg(card.bookingId)
            Material.foreground: "#F44336"
            background: Rectangle { radius: 6; border.color: "#F44336"; border.width: 1; color: "transparent" }
            onClicked: card.cancel()
            onActiveFocusChanged: if (activeFocus) card.focusReached()
        }
    }
}
