import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import BusApp.Texts
import BusApp.Screens
import "../../platform"

// The end of a paid booking: thanks, and the ways on. SuccessFulPageState
// opens the ticket and does the navigation.
AppPage {
    id: page
    objectName: "successFulPage"
    // Not drawn (the page has no bar): what a screen reader names it.
    title: Strings.thankYou
    property bool openTicket: false

    SuccessFulPageState {
        id: success
        openTicket: page.openTicket
    }

    component WayButton: Button {
        property string glyph
        Layout.fillWidth: true
        Layout.maximumWidth: 320
        Layout.alignment: Qt.AlignHCenter
        highlighted: true
        Material.foreground: "white"
        font.bold: true
        Accessible.name: text
        contentItem: RowLayout {
            spacing: 8
            Item { Layout.fillWidth: true }
            Label {
                text: parent.parent.glyph
                font.family: "Material Icons"
                font.pixelSize: 20
                color: "white"
                Accessible.ignored: true
            }
            Label {
                text: parent.parent.text
                color: "white"
                font.bold: true
            }
            Item { Layout.fillWidth: true }
        }
    }

    ColumnLayout {
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 420)
        spacing: 16

        Label {
            objectName: "thankYouTitle"
            Layout.alignment: Qt.AlignHCenter
            text: Strings.thankYou
            color: Material.primary
            font.pixelSize: 32
            font.bold: true
        }
        Rectangle {
            Layout.alignment: Qt.AlignHCenter
            width: 96; height: 96; radius: 48
            color: "#4CAF50"
            Label {
                anchors.centerIn: parent
                text: "done_all"
                font.family: "Material Icons"
                font.pixelSize: 56
                color: "white"
                Accessible.ignored: true
            }
        }
        Label {
            Layout.alignment: Qt.AlignHCenter
            text: Strings.bookingSuccessFully
            font.pixelSize: 13
        }
        Label {
            objectName: "successSubtitle"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: Strings.successSubtitle
            color: Material.primary
            font.bold: true
        }
        WayButton {
            objectName: "dashboardButton"
            glyph: "home"
            text: Strings.dashboard
            onClicked: success.goToDashboard()
        }
        WayButton {
            objectName: "bookingHistoryButton"
            glyph: "history"
            text: Strings.bookingHistory
            onClicked: success.goToBookingHistory()
        }
        WayButton {
            objectName: "viewTicketButton"
            visible: success.hasLastBooking
            glyph: "confirmation_number"
            text: Strings.keyViewTicket
            onClicked: success.openTicketIfAvailable()
        }
    }
}
