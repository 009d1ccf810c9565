import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import BusApp.Platform
import BusApp.Texts
import "../../platform"
import "../widgets"

// The trips of one search: the results header, the filter bar and the trip
// cards, placeholders while a search runs, and the empty states. The page
// state (TripResultsPageState) holds every rule; this file only draws it.
AppPage {
    id: page
    objectName: "tripResultsPage"

    required property QtObject pageState

    readonly property QtObject cards: pageState ? pageState.cards : null
    readonly property bool loaded: pageState !== null && pageState.tripsLoaded
    readonly property bool hasTrips: pageState !== null && pageState.hasTrips
    readonly property bool noMatch: loaded && hasTrips && cards !== null && cards.count === 0
    // The keyboard starts on the first trip once the cards are in.
    initialFocusItem: loaded && list.count > 0 ? list.currentItem : null
    // A new search's trips (after Modify search, say) are a new list: it
    // opens at its top, the route summary in view, on its first trip.
    onLoadedChanged: {
        list.scrolledByHand = false
        if (list.count > 0)
            list.currentIndex = 0
        list.positionViewAtBeginning()
    }

    header: ToolBar {
        Material.background: Material.primary
        Material.elevation: 1
        RowLayout {
            anchors.fill: parent
            spacing: 0
            ToolButton {
                id: menuButton
                Accessible.onPressAction: clicked()
                objectName: "resultsMenuButton"
                text: "menu"
                font.family: "Material Icons"
                // Material capitalises button texts; an icon name must stay as written.
                font.capitalization: Font.MixedCase
                font.pixelSize: 24
                Material.foreground: "white"
                Accessible.name: Strings.keyMenu
                onClicked: drawer.open()
            }
            Label {
                Layout.fillWidth: true
                text: Strings.bookingTicketTitle
                color: "white"
                font.bold: true
                font.pixelSize: 20
                elide: Text.ElideRight
            }
        }
    }

    CustomDrawerWidget {
        id: drawer
        host: page
    }

    ListView {
        id: list
        objectName: "tripList"
        anchors.fill: parent
        clip: true
        spacing: 0
        cacheBuffer: 400
        // A card is some forty items; scrolling hands the ones that left the
        // view new rows instead of building fresh cards.
        reuseItems: true
        // Up and Down step through the cards; the focused card is the current one.
        keyNavigationEnabled: true
        // The list has no highlight to show, but its stand-in still glides
        // after the current card, and every step of the glide is a whole
        // frame drawn for nothing: seconds of them after each scroll. It
        // jumps instead, and the keyboard's moves show their card at once.
        highlightMoveDuration: 0
        highlightMoveVelocity: -1
        // Always this one model, which is empty while a search runs: a list
        // that reuses its cards must never be handed another model or none
        // (its reused cards would keep their texts; TripResultsListModel).
        model: page.cards
        // Its rows come after the list is made: the first of them is the
        // current card, where the keyboard starts.
        onCountChanged: if (count > 0 && currentIndex < 0) currentIndex = 0

        // The header grows once its texts and the filter bar are in; the
        // list starts at its top until the passenger scrolls.
        property bool scrolledByHand: false
        onMovementStarted: scrolledByHand = true

        header: Column {
            width: list.width
            onHeightChanged: if (!list.scrolledByHand) list.positionViewAtBeginning()
            RouteHeader {
                width: parent.width
                headerState: page.pageState ? page.pageState.header : null
            }
            ItemDelegate {
                id: filterBar
                Accessible.onPressAction: clicked()
                focusPolicy: Qt.StrongFocus
                objectName: "filterBar"
                visible: page.loaded && page.hasTrips
                width: parent.width
                Accessible.name: Strings.keyFilters
                onClicked: page.pageState.showFilterSheet()
                // On to the current trip card, whichever delegate holds it.
                Keys.onTabPressed: (event) => {
                    if (list.currentItem)
                        list.currentItem.focusCard(Qt.TabFocusReason)
                    else
                        event.accepted = false
                }
                contentItem: RowLayout {
                    Label {
                        Layout.fillWidth: true
                        text: Strings.keyFilters
                        font.bold: true
                        font.pixelSize: 16
                    }
                    Label {
                        text: "filter_list"
                        font.family: "Material Icons"
                        Accessible.ignored: true
                        font.capitalization: Font.MixedCase
                        font.pixelSize: 24
                    }
                }
            }
        }

        delegate: BusListItem {
            width: list.width
            pageState: page.pageState
            pageColor: page.background.color
        }

        footer: Column {
            width: list.width
            // Six placeholder cards while a search runs.
            Repeater {
                model: page.loaded ? 0 : 6
                delegate: SkeletonTripWidget {
                    width: list.width
                }
            }
            NoMatchState {
                width: parent.width
                visible: page.noMatch
                onResetClicked: page.pageState.resetFilters()
            }
            NoTripsState {
                width: parent.width
                visible: page.loaded && !page.hasTrips
                title: page.pageState ? page.pageState.noTripsTitle : ""
                description: page.pageState ? page.pageState.noTripsDescription : ""
                onSearchAnotherClicked: page.pageState.searchAnother()
                onDashboardClicked: page.pageState.goToDashboard()
            }
            Item {
                width: 1
                height: 16
            }
        }
    }

    footer: CommonBottomNavigationBar {
        currentIndex: page.pageState ? page.pageState.selectedTabIndex : 0
        onTabTapped: (index) => page.pageState.onTabChanged(index)
    }
}
