import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import BusApp.Platform
import BusApp.Texts
import "../../platform"

// The seat page of one trip: its summary and class fares, the seat map, the
// info bar and the booking bar. The page state (PickupAndDropPageState)
// holds every rule; this file only draws it.
AppPage {
    id: page
    objectName: "pickupAndDropPage"

    required property QtObject pageState
    // Its bar shows no words: a screen reader names the page by the
    // operator whose seats it shows, as the card at its top does.
    title: pageState ? pageState.companyName : ""
    // The trip record as handed over by its card.
    property var trip: ({})
    property string subtripId
    property string journeyDateText

    readonly property QtObject booking: pageState ? pageState.booking : null
    readonly property QtObject rows: booking ? booking.seatRows : null
    readonly property bool loading: booking !== null && booking.seatPlanLoading
    readonly property bool hasRows: rows !== null && rows.count > 0
    property Item firstPickableSeat: null
    initialFocusItem: firstPickableSeat

    header: ToolBar {
        Material.background: Material.primary
        Material.elevation: 0
        RowLayout {
            anchors.fill: parent
            ToolButton {
                objectName: "pickupAndDropBackButton"
                // Mirrored by its glyph, not by a flip: a flipped button is reported off screen.
                text: page.LayoutMirroring.enabled ? "arrow_forward_ios" : "arrow_back_ios_new"
                font.family: "Material Icons"
                font.capitalization: Font.MixedCase
                font.pixelSize: 22
                Material.foreground: "white"
                Accessible.name: Strings.keyBack
                Accessible.onPressAction: clicked()
                onClicked: Navigator.back()
            }
            Item { Layout.fillWidth: true }
            ToolButton {
                objectName: "seatInfoButton"
                text: "info_outline"
                font.family: "Material Icons"
                font.capitalization: Font.MixedCase
                font.pixelSize: 24
                Material.foreground: "white"
                Accessible.name: page.pageState.seatInfoText
                Accessible.onPressAction: clicked()
                onClicked: page.pageState._showSeatInfoBottomSheet()
            }
        }
    }

    Flickable {
        id: body
        objectName: "pickupAndDropBody"
        anchors.fill: parent
        anchors.bottomMargin: infoBar.height
        contentWidth: width
        contentHeight: content.implicitHeight + 32
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        ColumnLayout {
            id: content
            x: 12
            y: 12
            width: body.width - 24
            spacing: 12

            // Trip summary.
            Rectangle {
                objectName: "tripSummaryCard"
                Layout.fillWidth: true
                implicitHeight: summaryRow.implicitHeight + 24
                radius: 12
                color: "white"
                RowLayout {
                    id: summaryRow
                    anchors.fill: parent
                    anchors.margins: 12
                    Label {
                        objectName: "tripCompanyName"
                        Layout.fillWidth: true
                        text: page.pageState.companyName
                        font.pixelSize: 16
                        elide: Text.ElideRight
                    }
                    ColumnLayout {
                        spacing: 0
                        Label {
                            objectName: "tripAdultFare"
                            Layout.alignment: Qt.AlignRight
                            text: page.pageState.adultFareText
                            font.pixelSize: 24
                            font.bold: true
                            color: "#1E88E5"
                        }
                        Label {
                            Layout.alignment: Qt.AlignRight
                            text: page.pageState.onwardsText
                            font.pixelSize: 10
                        }
                    }
                }
            }

            // Seat-class fares.
            GridLayout {
                objectName: "seatClassFares"
                visible: page.pageState.seatClassFares.length > 0
                Layout.fillWidth: true
                columns: 2
                columnSpacing: 8
                rowSpacing: 8
                Repeater {
                    model: page.pageState.seatClassFares
                    delegate: Rectangle {
                        required property var modelData
                        required property int index
                        objectName: "seatClassFare_" + index
                        Layout.fillWidth: true
                        implicitHeight: 60
                        radius: 8
                        color: "white"
                        RowLayout {
                            anchors.fill: parent
                            anchors.margins: 8
                            Image {
                                source: modelData.icon
                                sourceSize.width: 40
                                sourceSize.height: 40
                                Layout.preferredWidth: 40
                                Layout.preferredHeight: 40
                                Accessible.ignored: true
                            }
                            ColumnLayout {
                                Layout.fillWidth: true
                                spacing: 2
                                Label {
                                    Layout.fillWidth: true
                                    text: modelData.seatClass
                                    font.pixelSize: 12
                                    maximumLineCount: 2
                                    wrapMode: Text.Wrap
                                    elide: Text.ElideRight
                                }
                                Label {
                                    text: modelData.fareText
                                    font.pixelSize: 11
                                }
                            }
                        }
                    }
                }
            }

            // Seat map.
            SkeletonSeatLayout {
                visible: page.loading
                Layout.fillWidth: true
            }
            Label {
                objectName: "seatMapNoSeat"
                visible: !page.loading && !page.hasRows
                Layout.fillWidth: true
                Layout.topMargin: 24
                horizontalAlignment: Text.AlignHCenter
                text: page.pageState.notSeatText
            }
            Rectangle {
                id: seatMap
                objectName: "seatMap"
                visible: !page.loading && page.hasRows
                Layout.fillWidth: true
                implicitHeight: seatLines.implicitHeight + 16
                radius: 12
                color: "white"
                border.width: 1
                border.color: "#2C3E50"

                // A bus is drawn as seen from above, driver in front, the
                // same in every language.
                LayoutMirroring.enabled: false
                LayoutMirroring.childrenInherit: true

                readonly property real cellSize: (width - 16) / 6

                Column {
                    id: seatLines
                    x: 8
                    y: 8
                    width: seatMap.width - 16
                    Repeater {
                        model: page.rows
                        delegate: Item {
                            id: line
                            required property var positions
                            required property int rowIndex
                            width: seatLines.width
                            height: seatMap.cellSize + 16
                            Row {
                                anchors.verticalCenter: parent.verticalCenter
                                width: parent.width
                                // Spread evenly across the width.
                                spacing: line.positions.length > 1
                                         ? (width - line.positions.length * seatMap.cellSize) / (line.positions.length - 1)
                                         : 0
                                Repeater {
                                    model: line.positions
                                    delegate: Loader {
                                        required property var modelData
                                        width: seatMap.cellSize
                                        height: seatMap.cellSize
                                        sourceComponent: modelData.kind === "gap" ? gapCell
                                                       : modelData.kind === "steering" ? steeringCell
                                                       : modelData.kind === "seat" ? seatCell : fixtureCell
                                        onLoaded: item.position = modelData
                                    }
                                }
                            }
                        }
                    }
                }
            }
        }
    }

    // Info bar: the trip details panel by tab.
    Rectangle {
        id: infoBar
        objectName: "infoBar"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 72
        color: "#6293FB"
        ListView {
            anchors.fill: parent
            orientation: ListView.Horizontal
            model: page.pageState.infoTiles
            clip: true
            delegate: ItemDelegate {
                id: tile
                required property var modelData
                objectName: "infoTile_" + modelData.tab
                width: Math.max(infoBar.width / 5, 72)
                height: infoBar.height
                Accessible.name: modelData.label
                Accessible.onPressAction: clicked()
                focusPolicy: Qt.StrongFocus
                onClicked: page.pageState._openDetailsPanel(modelData.tab)
                Keys.onReturnPressed: clicked()
                leftPadding: 2
                rightPadding: 2
                contentItem: ColumnLayout {
                    spacing: 2
                    Image {
                        Layout.alignment: Qt.AlignHCenter
                        source: tile.modelData.icon
                        sourceSize.width: 28
                        sourceSize.height: 28
                        Accessible.ignored: true
                    }
                    // Lines break between words only; a word too long for the
                    // tile is drawn smaller rather than cut ("Amenitie s").
                    Label {
                        objectName: "infoTileLabel_" + tile.modelData.tab
                        Layout.fillWidth: true
                        horizontalAlignment: Text.AlignHCenter
                        text: tile.modelData.label
                        color: "white"
                        font.pixelSize: 11
                        fontSizeMode: Text.HorizontalFit
                        minimumPixelSize: 7
                        maximumLineCount: 2
                        wrapMode: Text.WordWrap
                        elide: Text.ElideRight
                    }
                }
            }
        }
    }

    // Booking bar: slides in with the first seat and out with the last.
    footer: Item {
        id: bookingBarSlot
        objectName: "bookingBar"
        readonly property bool shown: page.pageState.bookingBarVisible
        readonly property real fullHeight: barCard.implicitHeight
        implicitHeight: shown ? barCard.implicitHeight : 0
        clip: true
        Behavior on implicitHeight { NumberAnimation { duration: 300 } }

        Pane {
            id: barCard
            width: parent.width
            Material.elevation: 6
            padding: 12
            ColumnLayout {
                anchors.fill: parent
                spacing: 8
                RowLayout {
                    Layout.fillWidth: true
                    Label {
                        Layout.fillWidth: true
                        text: page.pageState.totalPriceLabel
                        font.bold: true
                    }
                    Label {
                        objectName: "bookingBarTotal"
                        text: page.pageState.totalText
                        font.bold: true
                        color: Material.primary
                    }
                }
                Button {
                    objectName: "processToBookButton"
                    Layout.fillWidth: true
                    text: page.pageState.processToBookLabel
                    highlighted: true
                    Material.background: Material.primary
                    Accessible.name: page.pageState.processToBookLabel
                    contentItem: Label {
                        text: parent.text
                        font.bold: true
                        color: "white"
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                    }
                    onClicked: page.pageState.openAddMembersAndAddressDetails()
                    Accessible.onPressAction: clicked()
                    Keys.onReturnPressed: clicked()
                }
            }
        }
    }

    Component {
        id: gapCell
        Item { property var position }
    }

    Component {
        id: steeringCell
        Item {
            property var position
            Image {
                objectName: "steeringWheel"
                anchors.centerIn: parent
                width: 60
                height: 60
                source: "qrc:/assets/images/driverstaring.png"
                Accessible.ignored: true
                RotationAnimation on rotation {
                    from: 0
                    to: 360
                    duration: 5000
                    loops: Animation.Infinite
                }
            }
        }
    }

    Component {
        id: fixtureCell
        Item {
            property var position: ({})
            Image {
                anchors.fill: parent
                source: page.pageState.seatImage(position.cell || ({}), false)
                Accessible.ignored: true
            }
        }
    }

    Component {
        id: seatCell
        AbstractButton {
            id: seat
            property var position: ({})
            readonly property string label: position.label !== undefined ? position.label : ""
            readonly property bool selected: page.pageState.selectedSeats.indexOf(label) >= 0
            objectName: "seat_" + label
            // The first seat that can be picked is where the keyboard starts.
            onPositionChanged: {
                if (position.kind === "seat" && !position.unavailable && !position.reserved && !page.firstPickableSeat)
                    page.firstPickableSeat = seat
            }
            // A seat nobody can take is not a toggle: the reader hears it
            // read-only, with why, and a tap says the same.
            readonly property bool takeable: !position.unavailable && !position.reserved
            Accessible.name: page.pageState.seatName(position.cell || ({}), label, selected)
            Accessible.description: takeable ? "" : page.pageState.seatWhyNot(position.cell || ({}), label)
            Accessible.onPressAction: clicked()
            // The button's own checkable and checked: once a reader is on,
            // the button copies them over the Accessible ones.
            checkable: takeable
            checked: selected
            // A tap toggles checked before the page decides; the page's
            // selection is the state shown.
            onToggled: checked = Qt.binding(function() { return seat.selected })
            Accessible.checkable: takeable
            Accessible.checked: selected
            Accessible.readOnly: !takeable
            focusPolicy: Qt.StrongFocus
            scale: selected ? 1.1 : 1.0
            Behavior on scale { NumberAnimation { duration: 300; easing.type: Easing.InOutQuad } }
            onClicked: page.pageState._handleSeatSelection(position.cell, label)
            Keys.onReturnPressed: clicked()
            contentItem: Item {}
            background: Item {
                Image {
                    anchors.fill: parent
                    source: page.pageState.seatImage(seat.position.cell || ({}), seat.selected)
                    Accessible.ignored: true
                }
                Text {
                    visible: page.pageState.showsSeatNumber(seat.position.cell || ({}))
                    anchors.horizontalCenter: parent.horizontalCenter
                    anchors.bottom: parent.bottom
                    anchors.bottomMargin: 2
                    text: seat.label
                    font.bold: true
                    font.pixelSize: Math.max(1, seat.width * 0.2)
                    color: seat.selected ? "white" : "black"
                }
                Rectangle {
                    anchors.fill: parent
                    visible: seat.activeFocus
                    color: "transparent"
                    border.width: 2
                    border.color: Material.accent
                    radius: 4
                }
            }
        }
    }
}
