import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import BusApp.Platform
import BusApp.Texts
import "../../platform"

// The trips of the search just made, by operator and time, until the full
// results page with its filters and cards takes its place.
AppPage {
    id: page
    objectName: "tripResultsPage"
    property string fromName
    property string toName
    property string journeyDate
    property var requestBody: ({})

    readonly property QtObject booking: Controllers.findByName("BookingController")
    readonly property int tripCount: booking ? booking.tripCount : 0

    header: ToolBar {
        Material.background: Material.primary
        Material.foreground: "white"
        RowLayout {
            anchors.fill: parent
            ToolButton {
                objectName: "resultsBackButton"
                text: "arrow_back"
                font.family: "Material Icons"
                font.capitalization: Font.MixedCase
                font.pixelSize: 24
                Accessible.name: "Back"
                onClicked: Navigator.back()
                transform: Scale {
                    origin.x: 24
                    xScale: page.LayoutMirroring.enabled ? -1 : 1
                }
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 0
                Label {
                    objectName: "resultsRoute"
                    Layout.fillWidth: true
                    text: page.fromName + "  \u2192  " + page.toName
                    color: "white"
                    font.pixelSize: 18
                    font.weight: Font.Bold
                    elide: Text.ElideRight
                }
                Label {
                    objectName: "resultsDate"
                    text: page.booking ? page.booking.formatDateText(page.journeyDate) : ""
                    color: "white"
                    font.pixelSize: 12
                }
            }
        }
    }

    Label {
        objectName: "resultsMessage"
        anchors.centerIn: parent
        width: parent.width - 48
        visible: page.tripCount === 0
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        text: page.booking ? page.booking.message : ""
        color: "#9E9E9E"
        font.pixelSize: 16
    }

    ListView {
        id: list
        objectName: "resultsList"
        anchors.fill: parent
        anchors.margins: 12
        spacing: 8
        visible: page.tripCount > 0
        model: page.booking ? page.booking.trips : null
        delegate: Rectangle {
            id: card
            required property int index
            required property string companyName
            required property string startTime
            required property string endTime
            objectName: "tripRow" + index
            width: ListView.view.width
            implicitHeight: rowContent.implicitHeight + 24
            radius: 12
            color: "white"
            border.color: "#E0E0E0"
            Accessible.name: companyName + " " + startTime
            RowLayout {
                id: rowContent
                anchors.fill: parent
                anchors.margins: 12
                Label {
                    objectName: "tripCompany"
                    Layout.fillWidth: true
                    text: card.companyName
                    font.pixelSize: 16
                    font.weight: Font.DemiBold
                    color: "#2C3E50"
                    elide: Text.ElideRight
                }
                Label {
                    objectName: "tripTimes"
                    text: card.startTime + " \u2013 " + card.endTime
                    font.pixelSize: 14
                    color: "#616161"
                }
            }
        }
    }
}
