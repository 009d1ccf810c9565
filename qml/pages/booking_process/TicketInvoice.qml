import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import BusApp.Platform
import BusApp.Screens
import BusApp.Texts
import "../../platform"

// The PDF ticket of one booking: its pages drawn from the file, printed and shared.
// TicketInvoiceState builds (or takes) the document; this file shows it.
AppPage {
    id: page
    objectName: "ticketInvoicePage"
    required property QtObject pageState
    property QtObject companyInfo: null

    header: ToolBar {
        Material.background: Material.primary
        Material.elevation: 4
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
                text: Strings.ticketBookingPdfFile
                color: "white"
                font.bold: true
                font.pixelSize: 20
                elide: Text.ElideRight
            }
            ToolButton {
                objectName: "printTicketButton"
                enabled: page.pageState.pdfUrl.toString() !== "" && !page.pageState.printing
                text: "print"
                font.family: "Material Icons"
                font.capitalization: Font.MixedCase
                font.pixelSize: 24
                Material.foreground: "white"
                Accessible.name: page.pageState.printText
                Accessible.onPressAction: clicked()
                onClicked: page.pageState.print()
            }
            ToolButton {
                objectName: "shareTicketPdfButton"
                enabled: page.pageState.pdfUrl.toString() !== ""
                text: "share"
                font.family: "Material Icons"
                font.capitalization: Font.MixedCase
                font.pixelSize: 24
                Material.foreground: "white"
                Accessible.name: page.pageState.shareText
                Accessible.onPressAction: clicked()
                onClicked: page.pageState.share()
            }
        }
    }

    BusyIndicator {
        objectName: "ticketLoading"
        anchors.centerIn: parent
        visible: page.pageState.loading
        running: visible
    }

    ColumnLayout {
        objectName: "ticketError"
        anchors.centerIn: parent
        width: parent.width - 48
        visible: !page.pageState.loading && page.pageState.errorText !== ""
        spacing: 12
        Label {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: page.pageState.errorText
        }
        Button {
            objectName: "ticketRetryButton"
            Layout.alignment: Qt.AlignHCenter
            highlighted: true
            text: page.pageState.retryText
            Accessible.name: text
            Accessible.onPressAction: clicked()
            onClicked: page.pageState.retry()
        }
    }

    Flickable {
        objectName: "ticketPages"
        anchors.fill: parent
        visible: !page.pageState.loading && page.pageState.errorText === "" && ticketPages.ready
        clip: true
        contentWidth: width
        contentHeight: ticketPages.implicitHeight + 32
        ScrollBar.vertical: ScrollBar {}

        TicketPagesView {
            id: ticketPages
            objectName: "ticketPagesView"
            x: 16
            y: 16
            width: parent.width - 32
            height: implicitHeight
            source: page.pageState.pdfUrl
            // A picture: the reader gets its words from the item over it.
            Accessible.ignored: true
        }

        // The ticket's words where its picture is, for a screen reader; the
        // keyboard reaches it first, so a reader lands on it as the page opens.
        Item {
            id: ticketWords
            objectName: "ticketReaderText"
            anchors.fill: ticketPages
            activeFocusOnTab: true
            Accessible.role: Accessible.StaticText
            Accessible.name: page.pageState.readerText
            Accessible.focusable: true
        }
    }
}
