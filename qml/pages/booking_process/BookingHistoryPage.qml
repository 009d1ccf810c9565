import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import BusApp.Platform
import BusApp.Texts
import BusApp.Screens
import "../../platform"
import "../widgets"

// The passenger's bookings in three tabs. BookingHistoryPageState holds the
// tabs, their order and every rule; this file draws them.
AppPage {
    id: page
    objectName: "bookingHistoryPage"

    BookingHistoryPageState { id: historyState }

    header: ToolBar {
        Material.background: Material.primary
        ColumnLayout {
            anchors.fill: parent
            spacing: 0
            RowLayout {
                Layout.fillWidth: true
                ToolButton {
                    objectName: "backButton"
                    visible: Navigator.depth > 1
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
                    leftPadding: 8
                    text: Strings.bookingHistory
                    color: "white"
                    font.bold: true
                    font.pixelSize: 20
                    elide: Text.ElideRight
                }
            }
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        TabBar {
            id: tabs
            objectName: "historyTabs"
            Layout.fillWidth: true
            Repeater {
                model: [Strings.ticketsTabUpcoming, Strings.ticketsTabPast, Strings.ticketsTabCancelled]
                TabButton {
                    objectName: "historyTab" + index
                    text: modelData
                    Accessible.name: modelData
                    // What a tap does: check it (the bar follows) and say so.
                    function activate() { if (!checked) { toggle(); toggled() } clicked() }
                    Accessible.onPressAction: activate()
                    Keys.onReturnPressed: activate()
                    Keys.onEnterPressed: activate()
                }
            }
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            BusyIndicator {
                objectName: "historyLoading"
                anchors.centerIn: parent
                visible: historyState.loading
                running: visible
            }

            StackLayout {
                anchors.fill: parent
                visible: !historyState.loading
                currentIndex: tabs.currentIndex
                Repeater {
                    model: [historyState.upcoming, historyState.past, historyState.cancelled]
                    Item {
                        id: tab
                        required property var modelData
                        required property int index
                        readonly property QtObject cards: modelData

                        Label {
                            objectName: "noBookingHistory" + tab.index
                            anchors.centerIn: parent
                            visible: tab.cards.count === 0
                            text: Strings.keyNoBookingHistory
                            color: "#9E9E9E"
                        }
                        ListView {
                            id: list
                            objectName: "historyList" + tab.index
                            anchors.fill: parent
                            anchors.margins: 12
                            visible: tab.cards.count > 0
                            clip: true
                            spacing: 10
                            reuseItems: true
                            // No glide of the unseen highlight after each scroll
                            // (the results list says why).
                            highlightMoveDuration: 0
                            highlightMoveVelocity: -1
                            model: tab.cards
                            // Pull down past the top to reload.
                            onDragEnded: if (contentY < -80) historyState.loadTickets()
                            delegate: TicketListCard {
                                width: list.width
                                tabIndex: tab.index
                                onOpen: historyState.openDetails(tab.index, index)
                                onCancel: historyState.openCancel(tab.index, index)
                                // Tab past the list's edge brings the card into view.
                                onFocusReached: list.positionViewAtIndex(index, ListView.Contain)
                            }
                        }
                    }
                }
            }
        }

        CommonBottomNavigationBar {
            Layout.fillWidth: true
            currentIndex: historyState.bottomIndex
            onTabTapped: (index) => historyState.onTabChanged(index)
        }
    }
}
