import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import BusApp.Texts

// The four-tab bar of the home, results, booking-history, profile and
// support screens. It never navigates: every tap, on the selected tab too,
// is reported through tabTapped and the screen decides.
Item {
    id: bar
    objectName: "commonBottomNavigationBar"
    property int currentIndex: 0
    signal tabTapped(int index)

    // The fixed brand blue, not the settings' colour.
    readonly property color selectedColor: "#3498DB"
    readonly property color otherColor: "#9E9E9E"
    readonly property var tabs: [
        { name: "home", label: Strings.homeMenuItem, icon: "home", selectedIcon: "home_filled" },
        { name: "bookingHistory", label: Strings.bookingHistoryMenuItem, icon: "history_toggle_off", selectedIcon: "history" },
        { name: "profile", label: Strings.profile, icon: "person_outline", selectedIcon: "person" },
        { name: "support", label: Strings.support, icon: "support_agent", selectedIcon: "support_agent" }
    ]

    implicitHeight: 64

    // The upward shadow under the rounded top.
    Rectangle {
        anchors.fill: background
        anchors.topMargin: -2
        radius: 20
        color: Qt.rgba(0.62, 0.62, 0.62, 0.2)
    }
    Rectangle {
        id: background
        anchors.fill: parent
        radius: 20
        color: "white"
        // Square bottom corners.
        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: 20
            color: "white"
        }
    }

    RowLayout {
        anchors.fill: parent
        spacing: 0
        Repeater {
            model: bar.tabs
            delegate: AbstractButton {
                id: tab
                Accessible.onPressAction: clicked()
                required property int index
                required property var modelData
                readonly property bool selected: index === bar.currentIndex
                objectName: "bottomTab_" + modelData.name
                Layout.fillWidth: true
                Layout.fillHeight: true
                Accessible.role: Accessible.PageTab
                Accessible.name: modelData.label
                // Qt reports a state only with its kind: checkable and
                // selectable, or a reader says nothing of the current tab.
                Accessible.checkable: true
                Accessible.checked: selected
                Accessible.selectable: true
                Accessible.selected: selected
                onClicked: bar.tabTapped(index)
                contentItem: ColumnLayout {
                    spacing: 0
                    Label {
                        objectName: "bottomTabIcon_" + tab.modelData.name
                        Layout.alignment: Qt.AlignHCenter
                        bottomPadding: 4
                        text: tab.selected ? tab.modelData.selectedIcon : tab.modelData.icon
                        font.family: "Material Icons"
                        Accessible.ignored: true
                        font.capitalization: Font.MixedCase
                        font.pixelSize: 24
                        color: tab.selected ? bar.selectedColor : bar.otherColor
                    }
                    Label {
                        objectName: "bottomTabLabel_" + tab.modelData.name
                        Layout.fillWidth: true
                        horizontalAlignment: Text.AlignHCenter
                        text: tab.modelData.label
                        font.pixelSize: 12
                        elide: Text.ElideRight
                        color: tab.selected ? bar.selectedColor : bar.otherColor
                    }
                }
            }
        }
    }
}
