import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import BusApp.Screens
import BusApp.Texts

// The side menu of the home, results, profile and support screens. Its
// rows and texts are read again each time it opens. It stays open under a
// page it opened and shows again when that page is closed.
Drawer {
    id: drawer
    objectName: "customDrawer"
    // The screen that owns the menu.
    required property Item host
    readonly property bool rightToLeft: host.LayoutMirroring.enabled
    // Open by the passenger's choice, not merely still on screen.
    property bool wanted: false
    property bool hidingForHost: false
    property bool reopenWhenShown: false
    // The menu's rows are built the first time it opens or is dragged out:
    // a page shown without its menu never builds them.
    property bool contentWanted: false
    onPositionChanged: if (position > 0) contentWanted = true

    // Escape and the back key close the menu through the window's back
    // step, which then does nothing else.
    closePolicy: Popup.CloseOnPressOutside
    onClosed: if (ApplicationWindow.window && ApplicationWindow.window.openDrawer === drawer) ApplicationWindow.window.openDrawer = null

    // A screen reader meets the open menu as a dialog named for what it is
    // (set on the item holding the content: a popup's own Accessible does
    // not reach the tree).
    Binding {
        target: drawer.contentItem ? drawer.contentItem.parent : null
        property: "Accessible.role"
        value: Accessible.Dialog
    }
    Binding {
        target: drawer.contentItem ? drawer.contentItem.parent : null
        property: "Accessible.name"
        value: Strings.keyMenu
    }

    edge: rightToLeft ? Qt.RightEdge : Qt.LeftEdge
    width: Math.min(host.width * 0.8, 304)
    height: host.height
    padding: 0
    onAboutToShow: {
        if (ApplicationWindow.window)
            ApplicationWindow.window.openDrawer = drawer
        wanted = true
        contentWanted = true
        menu.refresh()
    }
    onAboutToHide: if (!hidingForHost) wanted = false

    CustomDrawerState {
        id: menu
    }

    Connections {
        target: drawer.host
        function onVisibleChanged() {
            if (!drawer.host.visible && drawer.wanted) {
                drawer.hidingForHost = true
                drawer.close()
                drawer.hidingForHost = false
                drawer.reopenWhenShown = true
            } else if (drawer.host.visible && drawer.reopenWhenShown) {
                drawer.reopenWhenShown = false
                drawer.open()
            }
        }
    }

    background: Rectangle { color: "white" }

    contentItem: Loader {
        active: drawer.contentWanted
        sourceComponent: menuContent
    }

    Component {
        id: menuContent
        Item {
            LayoutMirroring.enabled: drawer.rightToLeft
            LayoutMirroring.childrenInherit: true

            ColumnLayout {
                anchors.fill: parent
                spacing: 0

                ListView {
                    id: rows
                    objectName: "drawerRows"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    clip: true
                    model: menu.rows
                    header: Rectangle {
                        width: rows.width
                        height: 180
                        color: drawer.Material.primary
                        ColumnLayout {
                            anchors.centerIn: parent
                            spacing: 12
                            Rectangle {
                                Layout.alignment: Qt.AlignHCenter
                                width: 80
                                height: 80
                                radius: 40
                                color: "white"
                                border.color: Qt.rgba(0, 0, 0, 0.1)
                                border.width: 2
                                Image {
                                    anchors.fill: parent
                                    anchors.margins: 8
                                    source: "qrc:/assets/images/bus_drawer.png"
                                    fillMode: Image.PreserveAspectCrop
                                    sourceSize.width: 128
                                    sourceSize.height: 128
                                }
                            }
                            Label {
                                objectName: "drawerDisplayName"
                                Layout.alignment: Qt.AlignHCenter
                                text: menu.displayName
                                color: "white"
                                font.pixelSize: 18
                                font.weight: Font.Bold
                            }
                        }
                    }
                    delegate: CustomHeaderListTitleWidget {
                        required property var modelData
                        objectName: "drawerRow_" + modelData.id
                        width: ListView.view.width
                        title: modelData.title
                        iconName: modelData.icon
                        onTapped: {
                            if (modelData.closesDrawer)
                                drawer.close()
                            menu.activate(modelData.id)
                        }
                    }
                }

                ColumnLayout {
                    Layout.fillWidth: true
                    Layout.margins: 16
                    spacing: 2
                    Label {
                        objectName: "drawerVersion"
                        Layout.fillWidth: true
                        horizontalAlignment: Text.AlignHCenter
                        text: menu.versionText
                        color: "#9E9E9E"
                        font.pixelSize: 12
                    }
                    Label {
                        objectName: "drawerRights"
                        Layout.fillWidth: true
                        horizontalAlignment: Text.AlignHCenter
                        text: menu.rightsText
                        color: "#9E9E9E"
                        font.pixelSize: 12
                    }
                }
            }
        }
    }
}
