import QtQuick
import QtQuick.Controls

// Shows where the keyboard is: a ring around the control that has the
// focus when it came by keyboard (Tab, Shift+Tab), above pages, sheets and
// dialogs alike. It follows the control while it moves (scrolling, sliding).
Item {
    id: ring
    objectName: "focusRing"
    required property ApplicationWindow appWindow
    readonly property Item target: appWindow ? appWindow.activeFocusItem : null
    readonly property bool shown: target !== null && target.visualFocus === true && target.visible

    // Above every popup: the window's overlay, where popups live.
    parent: Overlay.overlay
    z: 100000
    enabled: false
    visible: shown

    function follow() {
        if (!shown || !parent)
            return
        const corner = target.mapToItem(parent, 0, 0)
        x = corner.x - 3
        y = corner.y - 3
        width = target.width + 6
        height = target.height + 6
    }
    onTargetChanged: follow()
    onShownChanged: follow()
    Connections {
        target: ring.appWindow
        function onAfterAnimating() { ring.follow() }
    }

    // Dark outside, white inside: it shows on light pages and on the
    // coloured bars alike.
    Rectangle {
        anchors.fill: parent
        radius: 8
        color: "transparent"
        border.width: 3
        border.color: "#2C3E50"
        Rectangle {
            anchors.fill: parent
            anchors.margins: 3
            radius: 5
            color: "transparent"
            border.width: 1
            border.color: "white"
        }
    }
}
