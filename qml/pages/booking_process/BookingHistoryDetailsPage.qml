import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import BusApp.Platform
import BusApp.Texts
import "../../platform"

// One booking in full. BookingDetailsPageState fetches its current record,
// prepares its PDF ticket and holds every rule; this file draws it.
AppPage {
    id: page
    objectName: "bookingHistoryDetailsPage"
    required property QtObject pageState
    readonly property QtObject s: pageState

    header: ToolBar {
        Material.background: Material.primary
        RowLayout {
            anchors.fill: parent
            ToolButton {
                objectName: "backButton"
                // Mirrored by its glyph, not by a flip: a flipped button is reported off screen.
                text: page.LayoutMirroring.enabled ? "arrow_forward" : "arrow_back"
                font.family: "Material Icons"
                font.capitalization: Font.MixedCase
                font.pixelSize: 24
                Material.foreground: "white"
                Accessible.name: Strings.keyBack
                Accessible.onPressAction: clicked()
                onClicked: Navigator.back()
            }
            Label {
                Layout.fillWidth: true
                text: Strings.bookingDetailsTitle
                color: "white"
                font.bold: true
                font.pixelSize: 20
                elide: Text.ElideRight
            }
        }
    }

    component DetailRow: RowLayout {
        property string label
        property string value
        Layout.fillWidth: true
        Label { text: parent.label; color: "#757575"; font.weight: Font.Medium }
        Item { Layout.fillWidth: true }
        Label { text: parent.value; font.bold: true; wrapMode: Text.Wrap; horizontalAlignment: Text.AlignRight; Layout.maximumWidth: page.width * 0.55 }
    }

    Component {
        id: otherLegComponent
        Rectangle {
            objectName: "otherLegCard"
            radius: 8
            color: Qt.rgba(Material.primary.r, Material.primary.g, Material.primary.b, 0.06)
            border.color: Qt.rgba(Material.primary.r, Material.primary.g, Material.primary.b, 0.3)
            implicitHeight: otherLegColumn.implicitHeight + 24
            Accessible.role: Accessible.Grouping
            Accessible.name: page.s.otherLegTitle
            ColumnLayout {
                id: otherLegColumn
                anchors { left: parent.left; right: parent.right; top: parent.top; margins: 12 }
                spacing: 4
                RowLayout {
                    Layout.fillWidth: true
                    Label {
                        objectName: "otherLegTitle"
                        Layout.fillWidth: true
                        text: page.s.otherLegTitle
                        color: Material.primary
                        font.pixelSize: 16
                        font.bold: true
                    }
                    Label {
                        objectName: "otherLegStatus"
                        visible: text !== ""
                        text: page.s.otherLegStatus
                        font.bold: true
                        font.pixelSize: 12
                    }
                }
                Label { objectName: "otherLegBookingId"; text: Strings.keyBookingID + ": " + page.s.otherLegBookingId; font.pixelSize: 14 }
                Label { objectName: "otherLegRoute"; visible: text !== ""; text: page.s.otherLegRoute; font.pixelSize: 14; font.weight: Font.Medium; wrapMode: Text.Wrap; Layout.fillWidth: true }
                Label { objectName: "otherLegWhen"; visible: text !== ""; text: page.s.otherLegWhen; color: "#757575"; font.pixelSize: 13 }
                DetailRow {
                    objectName: "otherLegPaid"
                    visible: page.s.otherLegPaidText !== ""
                    label: Strings.keyJourneyPaid
                    value: page.s.otherLegPaidText
                }
                Button {
                    Accessible.onPressAction: clicked()
                    objectName: "openOtherLegButton"
                    Layout.fillWidth: true
                    flat: true
                    text: Strings.keyOpenTicketNamed.arg(page.s.otherLegBookingId)
                    Accessible.name: text
                    onClicked: page.s.openOtherLeg()
                }
            }
        }
    }

    Flickable {
        anchors.fill: parent
        anchors.margins: 5
        contentHeight: column.implicitHeight + 24
        clip: true

        ColumnLayout {
            id: column
            width: parent.width
            spacing: 0

            // Header on the primary colour.
            Rectangle {
                Layout.fillWidth: true
                color: Material.primary
                radius: 10
                implicitHeight: headerColumn.implicitHeight + 32
                ColumnLayout {
                    id: headerColumn
                    anchors { left: parent.left; right: parent.right; top: parent.top; margins: 16 }
                    spacing: 8
                    ProgressBar {
                        objectName: "detailsLoading"
                        Layout.fillWidth: true
                        visible: page.s.loading
                        indeterminate: true
                        Material.accent: "white"
                    }
                    RowLayout {
                        Label {
                            objectName: "detailsBookingId"
                            Layout.fillWidth: true
                            text: Strings.keyBookingID + ": " + page.s.bookingId
                            color: "white"
                            font.pixelSize: 16
                            font.bold: true
                        }
                        Label {
                            objectName: "statusChip"
                            text: page.s.statusText
                            color: "white"
                            font.bold: true
                            padding: 6
                            background: Rectangle {
                                radius: 12
                                color: Qt.rgba(page.s.statusColor.r, page.s.statusColor.g, page.s.statusColor.b,
                                               page.s.statusStrong ? 0.8 : 0.2)
                            }
                        }
                    }
                    RowLayout {
                        Layout.topMargin: 8
                        ColumnLayout {
                            Layout.fillWidth: true
                            Label { objectName: "detailsPaidLabel"; text: page.s.paidLabel; color: Qt.rgba(1, 1, 1, 0.8); font.pixelSize: 12 }
                            Label {
                                objectName: "detailsPrice"
                                visible: page.s.amountsDiffer
                                text: page.s.priceText
                                color: Qt.rgba(1, 1, 1, 0.7)
                                font.pixelSize: 12
                                font.strikeout: true
                            }
                            Label {
                                objectName: "detailsPaid"
                                text: page.s.paidText
                                color: "white"
                                font.pixelSize: 20
                                font.bold: true
                            }
                            Label {
                                objectName: "detailsBothLegsPaid"
                                visible: page.s.hasOtherLeg && page.s.bothLegsPaidText !== ""
                                text: Strings.keyPaidBothJourneys + ": " + page.s.bothLegsPaidText
                                color: Qt.rgba(1, 1, 1, 0.8)
                                font.pixelSize: 12
                            }
                            Label {
                                objectName: "detailsRefund"
                                visible: page.s.refundShown
                                text: page.s.refundText
                                color: "white"
                                font.pixelSize: 14
                                font.bold: true
                            }
                        }
                        ColumnLayout {
                            Label { text: Strings.keyJourneyDate; color: Qt.rgba(1, 1, 1, 0.8); font.pixelSize: 12 }
                            Label {
                                objectName: "detailsJourneyDate"
                                text: page.s.journeyDateText
                                color: "white"
                                font.pixelSize: 16
                                font.bold: true
                            }
                        }
                    }
                }
            }

            // Body.
            Pane {
                Layout.fillWidth: true
                padding: 16
                background: Rectangle { color: "white"; radius: 10 }
                ColumnLayout {
                    width: parent.width
                    spacing: 8

                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 16
                        ColumnLayout {
                            spacing: 0
                            Layout.fillHeight: true
                            Rectangle { width: 12; height: 12; radius: 6; color: Material.primary; Layout.alignment: Qt.AlignHCenter }
                            Rectangle { width: 2; Layout.fillHeight: true; color: "#E0E0E0"; Layout.alignment: Qt.AlignHCenter }
                            Label {
                                text: "location_on"
                                font.family: "Material Icons"
                                font.pixelSize: 16
                                color: Material.primary
                                Accessible.ignored: true
                            }
                        }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 2
                            Label { objectName: "detailsPickName"; text: page.s.pickName; color: Material.primary; font.pixelSize: 18; font.bold: true }
                            Label { visible: text !== ""; text: page.s.pickStand; font.pixelSize: 15; font.weight: Font.Medium }
                            Label { objectName: "detailsPickTime"; visible: text !== ""; text: page.s.pickTime; color: "#757575"; font.pixelSize: 13 }
                            Item { height: 24 }
                            Label { objectName: "detailsDropName"; text: page.s.dropName; color: Material.primary; font.pixelSize: 18; font.bold: true }
                            Label { visible: text !== ""; text: page.s.dropStand; font.pixelSize: 15; font.weight: Font.Medium }
                            Label { visible: text !== ""; text: page.s.dropTime; color: "#757575"; font.pixelSize: 13 }
                        }
                    }
                    // The other leg of a return trip: what it is, what it was paid, and its own page.
                    // Made only for a return trip.
                    Loader {
                        Layout.fillWidth: true
                        Layout.topMargin: 16
                        active: page.s.hasOtherLeg
                        visible: active
                        sourceComponent: otherLegComponent
                    }
                    Rectangle { Layout.fillWidth: true; Layout.topMargin: 16; Layout.bottomMargin: 16; height: 1; color: "#EEEEEE" }
                    DetailRow { objectName: "detailsCompany"; label: Strings.keyCompanyName; value: page.s.companyName }
                    Rectangle { Layout.fillWidth: true; Layout.topMargin: 16; Layout.bottomMargin: 16; height: 1; color: "#EEEEEE" }
                    DetailRow { label: Strings.facilities; value: page.s.facility }
                    Label { Layout.topMargin: 16; text: Strings.seatNumber; color: "#757575"; font.weight: Font.Medium }
                    Flow {
                        objectName: "seatChips"
                        Layout.fillWidth: true
                        spacing: 8
                        visible: page.s.seatChips.length > 0
                        Repeater {
                            model: page.s.seatChips
                            Label {
                                required property string modelData
                                text: modelData
                                color: Material.primary
                                font.pixelSize: 14
                                font.bold: true
                                leftPadding: 12; rightPadding: 12; topPadding: 6; bottomPadding: 6
                                background: Rectangle {
                                    radius: 20
                                    color: Qt.rgba(Material.primary.r, Material.primary.g, Material.primary.b, 0.1)
                                    border.color: Qt.rgba(Material.primary.r, Material.primary.g, Material.primary.b, 0.3)
                                }
                            }
                        }
                    }
                    Label {
                        visible: page.s.seatChips.length === 0
                        text: page.s.seatNumbers
                        font.pixelSize: 16
                        font.bold: true
                    }
                    DetailRow { objectName: "detailsTotalSeat"; Layout.topMargin: 8; label: Strings.totalSeat; value: page.s.totalSeat }
                    // Only an unpaid booking can be paid from here, right after
                    // its seats and before the buttons; the section goes as
                    // soon as a reload shows it paid.
                    Loader {
                        objectName: "paySectionLoader"
                        Layout.fillWidth: true
                        Layout.topMargin: 16
                        active: page.s.showPaySection
                        visible: active
                        sourceComponent: PaySection {
                            bookingId: page.s.bookingId
                            paidAmount: page.s.paidAmount
                        }
                    }

                    RowLayout {
                        Layout.fillWidth: true
                        Layout.topMargin: 24
                        spacing: 10
                        Button {
                            Accessible.onPressAction: clicked()
                            objectName: "shareTicketButton"
                            Layout.fillWidth: true
                            Layout.preferredWidth: 2
                            highlighted: true
                            text: Strings.inLanguage("Share", "مشاركة")
                            icon.name: "share"
                            Accessible.name: text
                            onClicked: page.s.sharePdf()
                        }
                        Button {
                            Accessible.onPressAction: clicked()
                            objectName: "viewPdfButton"
                            Layout.fillWidth: true
                            Layout.preferredWidth: 3
                            highlighted: true
                            text: Strings.keyViewPDFFile.trim()
                            Accessible.name: text
                            onClicked: page.s.viewPdf()
                        }
                    }
                    Button {
                        Accessible.onPressAction: clicked()
                        objectName: "detailsCancelButton"
                        visible: page.s.showCancel
                        Layout.fillWidth: true
                        Layout.topMargin: 12
                        flat: true
                        text: Strings.ticketsPageCancelBtn
                        Accessible.name: text
                        Material.foreground: "#F44336"
                        background: Rectangle { radius: 6; border.color: "#F44336"; border.width: 1; color: "transparent" }
                        onClicked: page.s.openCancelTicket()
                    }
                }
            }
        }
    }
}
