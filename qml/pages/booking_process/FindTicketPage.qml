import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import BusApp.Screens
import BusApp.Texts
import "../../platform"
import "../widgets"

// The home screen: the trip-search form and the search. The form lives in
// the shared FindTicketController; what the page does is FindTicketPageState's.
AppPage {
    id: page
    objectName: "findTicketPage"

    readonly property color primary: Material.primary
    readonly property color ink: "#2C3E50"
    readonly property QtObject form: state.form

    function tint(alpha) {
        return Qt.rgba(primary.r, primary.g, primary.b, alpha)
    }

    FindTicketPageState {
        id: state
    }
    onVisibleChanged: if (visible) state.refresh()

    CustomDrawerWidget {
        id: drawer
        host: page
    }

    header: ToolBar {
        Material.background: page.primary
        Material.foreground: "white"
        implicitHeight: bar.implicitHeight
        ColumnLayout {
            id: bar
            anchors.left: parent.left
            anchors.right: parent.right
            spacing: 0
            RowLayout {
                Layout.fillWidth: true
                ToolButton {
                    Accessible.onPressAction: clicked()
                    objectName: "drawerButton"
                    text: "menu"
                    font.family: "Material Icons"
                    font.capitalization: Font.MixedCase
                    font.pixelSize: 24
                    Accessible.name: Strings.keyMenu
                    onClicked: drawer.open()
                }
                Label {
                    objectName: "appTitle"
                    Layout.fillWidth: true
                    text: state.appDisplayName
                    color: "white"
                    font.pixelSize: 20
                    elide: Text.ElideRight
                    // Next to the menu button in either direction, whatever
                    // the script of the name (mirrored in right to left).
                    horizontalAlignment: Text.AlignLeft
                }
                NotificationBell {
                    visible: state.signedIn
                }
            }
            TabBar {
                id: tabs
                objectName: "homeTabs"
                Layout.alignment: Qt.AlignHCenter
                Material.background: "transparent"
                Material.accent: "white"
                TabButton {
                    objectName: "busTicketTab"
                    function activate() { if (!checked) { toggle(); toggled() } clicked() }
                    Accessible.onPressAction: activate()
                    Keys.onReturnPressed: activate()
                    Keys.onEnterPressed: activate()
                    text: Strings.keyBusTicket
                    width: implicitWidth + 24
                    Accessible.name: text
                }
                TabButton {
                    objectName: "privateBusTab"
                    function activate() { if (!checked) { toggle(); toggled() } clicked() }
                    Accessible.onPressAction: activate()
                    Keys.onReturnPressed: activate()
                    Keys.onEnterPressed: activate()
                    text: Strings.keyPrivateBus
                    width: implicitWidth + 24
                    Accessible.name: text
                }
            }
        }
    }

    footer: CommonBottomNavigationBar {
        currentIndex: state.selectedTabIndex
        onTabTapped: index => state.onTabChanged(index)
    }

    StackLayout {
        anchors.fill: parent
        currentIndex: tabs.currentIndex

        Flickable {
            id: scroller
            objectName: "bookingForm"
            clip: true
            contentWidth: width
            contentHeight: formColumn.implicitHeight + 32 + 80
            ScrollBar.vertical: ScrollBar {}

            ColumnLayout {
                id: formColumn
                x: 16
                y: 16
                width: scroller.width - 32
                spacing: 16

                Label {
                    text: Strings.findYourBusTicket
                    font.pixelSize: 22
                    font.weight: Font.Bold
                    color: page.ink
                }

                // From and to, with the swap button between them.
                Rectangle {
                    id: locationCard
                    Layout.fillWidth: true
                    implicitHeight: locations.implicitHeight + 24
                    radius: 16
                    color: "white"
                    border.color: "#EEEEEE"

                    ColumnLayout {
                        id: locations
                        anchors.left: parent.left
                        anchors.right: parent.right
                        anchors.top: parent.top
                        anchors.margins: 12
                        anchors.rightMargin: 80
                        spacing: 4

                        Label {
                            text: Strings.form.toUpperCase()
                            font.pixelSize: 11
                            color: "#9E9E9E"
                        }
                        LocationField {
                            id: fromField
                            objectName: "fromField"
                            Layout.fillWidth: true
                            name: page.form.fromName
                            placeholder: Strings.selectArea
                            Accessible.name: Strings.form + ": " + (name !== "" ? name : placeholder)
                            onClicked: state.openDepartureSheet()
                        }
                        Rectangle {
                            Layout.fillWidth: true
                            Layout.topMargin: 4
                            Layout.bottomMargin: 4
                            implicitHeight: 1
                            color: "#EEEEEE"
                        }
                        Label {
                            text: Strings.to.toUpperCase()
                            font.pixelSize: 11
                            color: "#9E9E9E"
                        }
                        LocationField {
                            id: toField
                            objectName: "toField"
                            Layout.fillWidth: true
                            name: page.form.toName
                            placeholder: Strings.selectArea
                            Accessible.name: Strings.to + ": " + (name !== "" ? name : placeholder)
                            onClicked: state.openDestinationSheet()
                        }
                    }

                    RoundButton {
                        Accessible.onPressAction: clicked()
                        objectName: "swapButton"
                        width: 40
                        height: 40
                        padding: 0
                        anchors.right: parent.right
                        anchors.rightMargin: 32
                        anchors.verticalCenter: parent.verticalCenter
                        Accessible.name: Strings.keySwapLocations
                        onClicked: state.swapLocations()
                        background: Rectangle {
                            radius: 20
                            color: "white"
                            border.color: "#E0E0E0"
                        }
                        contentItem: Label {
                            text: "swap_vert"
                            font.family: "Material Icons"
                            Accessible.ignored: true
                            font.capitalization: Font.MixedCase
                            font.pixelSize: 22
                            color: page.primary
                            horizontalAlignment: Text.AlignHCenter
                            verticalAlignment: Text.AlignVCenter
                        }
                    }
                }

                // Departure and return.
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 16

                    DateBox {
                        objectName: "departDateBox"
                        Layout.fillWidth: true
                        Layout.preferredWidth: 1
                        Layout.alignment: Qt.AlignTop
                        label: Strings.keyOnWay
                        dateText: state.departDateText
                        emptyText: Strings.keyOptional
                        primary: page.primary
                        onClicked: state.openDepartPicker()

                        RowLayout {
                            Layout.fillWidth: true
                            spacing: 8
                            QuickDateChip {
                                objectName: "todayChip"
                                Layout.fillWidth: true
                                Layout.preferredWidth: 1
                                text: Strings.keyToday
                                selected: state.todaySelected
                                primary: page.primary
                                onClicked: state.pickToday()
                            }
                            QuickDateChip {
                                objectName: "tomorrowChip"
                                Layout.fillWidth: true
                                Layout.preferredWidth: 1
                                text: Strings.keyTomorrow
                                selected: state.tomorrowSelected
                                primary: page.primary
                                onClicked: state.pickTomorrow()
                            }
                        }
                    }

                    DateBox {
                        objectName: "returnDateBox"
                        Layout.fillWidth: true
                        Layout.preferredWidth: 1
                        Layout.alignment: Qt.AlignTop
                        label: Strings.keyRoundTrip
                        dateText: state.returnDateText
                        emptyText: Strings.keyOptional
                        primary: page.primary
                        showClear: page.form.hasReturnDate
                        onClicked: state.openReturnPicker()
                        onCleared: state.clearReturn()
                    }
                }

                Button {
                    id: findButton
                    Accessible.onPressAction: clicked()
                    objectName: "findTicketsButton"
                    Layout.fillWidth: true
                    Layout.leftMargin: 4
                    Layout.rightMargin: 4
                    enabled: !state.isSearching
                    topPadding: 16
                    bottomPadding: 16
                    Material.elevation: 4
                    Accessible.name: Strings.buttonTextNameFindTickets
                    onClicked: state.search()
                    background: Rectangle {
                        radius: 12
                        color: findButton.enabled ? page.primary : page.tint(0.6)
                    }
                    contentItem: Item {
                        implicitHeight: 24
                        BusyIndicator {
                            objectName: "findTicketsProgress"
                            anchors.centerIn: parent
                            width: 24
                            height: 24
                            visible: state.isSearching
                            running: visible
                            Material.accent: "white"
                        }
                        RowLayout {
                            anchors.centerIn: parent
                            visible: !state.isSearching
                            spacing: 8
                            Label {
                                text: "search"
                                font.family: "Material Icons"
                                Accessible.ignored: true
                                font.capitalization: Font.MixedCase
                                font.pixelSize: 22
                                color: "white"
                            }
                            Label {
                                text: Strings.buttonTextNameFindTickets.toUpperCase()
                                font.pixelSize: 16
                                font.weight: Font.Bold
                                // Spaced letters of a joined script come apart: none in Arabic.
                                font.letterSpacing: Qt.application.layoutDirection === Qt.RightToLeft ? 0 : 1
                                color: "white"
                            }
                        }
                    }
                }
                OffersStrip {
                    Layout.fillWidth: true
                    onSearchRequested: state.searchWithoutSaving()
                }
                RecentSearches {
                    Layout.fillWidth: true
                    signedIn: state.signedIn
                    onSearchRequested: state.searchWithoutSaving()
                }
            }
        }

        Item {
            Label {
                anchors.centerIn: parent
                text: Strings.keyComingSoon
                color: "#9E9E9E"
                font.pixelSize: 20
            }
        }
    }
}
