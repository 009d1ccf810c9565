import QtQuick
import QtQuick.Controls
import BusApp.Texts
import QtQuick.Controls.Material
import QtQuick.Layouts
import BusApp.Platform
import "../../platform"

// A plain seat grid of the chosen trip with a choice of seats of its own.
AppPage {
    id: page
    objectName: "seatPlanPage"

    // Has `seatRows` (a SeatRowsModel) and `seatPlanLoading`, as the booking
    // controller does.
    required property QtObject seatPlan
    // A SeatPlanPageState: the seats picked here and the page's texts.
    required property QtObject pageState

    // Its bar shows no words: a screen reader names the page by what it holds.
    title: Strings.keyChooseSeats
    readonly property bool loading: seatPlan !== null && seatPlan.seatPlanLoading
    readonly property var rows: seatPlan !== null ? seatPlan.seatRows : null
    readonly property bool hasRows: rows !== null && rows.count > 0

    header: ToolBar {
        Material.background: "white"
        Material.elevation: 0
        ToolButton {
            Accessible.onPressAction: clicked()
            objectName: "seatPlanBackButton"
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
            Accessible.name: Strings.keyBack
            // Mirrored by its glyph, not by a flip: a flipped button is reported off screen.
            text: page.LayoutMirroring.enabled ? "arrow_forward" : "arrow_back"
            font.family: "Material Icons"
            font.pixelSize: 24
            font.capitalization: Font.MixedCase
            enabled: Navigator.depth > 1
            onClicked: Navigator.back()
        }
    }

    SkeletonSeatLayout {
        visible: page.loading
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 16
    }

    Flickable {
        id: grid
        objectName: "seatGrid"
        visible: !page.loading && page.hasRows
        anchors.fill: parent
        contentWidth: width
        contentHeight: lines.implicitHeight
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {
            objectName: "seatGridScrollBar"
            Accessible.name: Strings.inLanguage("Seats", "المقاعد")
        }

        // A bus is drawn as seen from above, driver at the top left, in
        // every language.
        LayoutMirroring.enabled: false
        LayoutMirroring.childrenInherit: true

        Column {
            id: lines
            width: grid.width
            Repeater {
                model: page.rows
                delegate: RowLayout {
                    id: line
                    required property var positions
                    required property int rowIndex
                    x: 2
                    width: lines.width - 4
                    height: 55 + 4
                    spacing: 0

                    Repeater {
                        model: line.positions
                        delegate: Loader {
                            id: slot
                            required property var modelData
                            readonly property bool isGap: modelData.kind === "gap"
                            Layout.fillWidth: !isGap
                            Layout.preferredWidth: isGap ? 24 : 52
                            Layout.fillHeight: true
                            sourceComponent: isGap ? gapCell : modelData.kind === "seat" ? seatCell : fixtureCell
                            onLoaded: item.position = modelData
                        }
                    }
                }
            }
        }
    }

    Label {
        objectName: "seatPlanNoData"
        visible: !page.loading && !page.hasRows
        anchors.centerIn: parent
        text: page.pageState.noDataText
        color: "#9E9E9E"
        font.pixelSize: 16
        horizontalAlignment: Text.AlignHCenter
    }

    Component {
        id: gapCell
        Item { property var position }
    }

    Component {
        id: seatCell
        Item {
            id: cell
            property var position: ({})
            readonly property string label: position.label !== undefined ? position.label : ""
            readonly property bool picked: page.pageState.pickedSeats.indexOf(label) >= 0

            AbstractButton {
                Accessible.onPressAction: clicked()
                objectName: "seatTile_" + cell.label
                anchors.centerIn: parent
                width: 52
                height: 55
                Accessible.name: Strings.inLanguage("Seat %1, ", "المقعد %1، ").arg(cell.label)
                                 + (cell.picked ? Strings.inLanguage("selected by you", "اخترته")
                                                : Strings.inLanguage("free", "متاح"))
                Accessible.checkable: true
                Accessible.checked: cell.picked
                background: Rectangle {
                    radius: 6
                    color: cell.picked ? "#BDBDBD" : "#C5E1A5"
                }
                contentItem: Text {
                    text: cell.label
                    font.bold: true
                    font.pixelSize: 16
                    color: "#212121"
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
                onClicked: page.pageState.toggleSeat(cell.label)
            }
        }
    }

    // The driver, a door or the WC: drawn for orientation, never picked.
    Component {
        id: fixtureCell
        Item {
            id: fixture
            property var position: ({})
            readonly property string kind: position.kind !== undefined ? position.kind : ""

            Item {
                objectName: "steeringCell"
                visible: fixture.kind === "steering"
                anchors.centerIn: parent
                width: 44
                height: 44
                Rectangle {
                    anchors.fill: parent
                    radius: width / 2
                    color: "transparent"
                    border.width: 5
                    border.color: "#455A64"
                }
                Rectangle {
                    anchors.centerIn: parent
                    width: parent.width - 8
                    height: 4
                    color: "#455A64"
                }
                Rectangle {
                    anchors.horizontalCenter: parent.horizontalCenter
                    anchors.bottom: parent.bottom
                    anchors.bottomMargin: 4
                    width: 4
                    height: parent.height / 2 - 4
                    color: "#455A64"
                }
                Rectangle {
                    anchors.centerIn: parent
                    width: 12
                    height: 12
                    radius: 6
                    color: "#455A64"
                }
            }

            Label {
                visible: fixture.kind !== "steering"
                anchors.centerIn: parent
                text: fixture.kind === "wc" ? "wc" : "meeting_room"
                font.family: "Material Icons"
                Accessible.ignored: true
                font.capitalization: Font.MixedCase
                font.pixelSize: 32
                color: "#607D8B"
            }
        }
    }
}
