import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import BusApp.Platform
import BusApp.Texts

// The home page's bell with the unread count. While it exists it keeps the
// count fresh (HomeBadgeController: a load now, then every 45 seconds).
ToolButton {
    id: bell
    Accessible.onPressAction: clicked()
    objectName: "notificationBell"
    property QtObject badge: Controllers.findByName("HomeBadgeController")
    property QtObject attachedTo: null

    text: "notifications_none"
    font.family: "Material Icons"
    // Material capitalises button texts; an icon name must stay as written.
    font.capitalization: Font.MixedCase
    font.pixelSize: 24
    Material.foreground: "white"
    // The unread count is said with the bell's name, not as a text of its own.
    Accessible.name: badge && badge.badgeVisible ? Strings.keyNavNotifications + " (" + badge.badgeText + ")"
                                                 : Strings.keyNavNotifications
    ToolTip.text: Strings.keyNavNotifications
    ToolTip.visible: hovered
    enabled: badge !== null
    onClicked: badge.openNotifications()

    Rectangle {
        objectName: "notificationBadge"
        visible: bell.badge !== null && bell.badge.badgeVisible
        // Pinned to the icon's top corner (top right, top left when
        // mirrored), overlapping only its edge so the bell stays readable.
        readonly property int overlap: 8
        x: bell.mirrored ? bell.width / 2 - 12 + overlap - width : bell.width / 2 + 12 - overlap
        y: bell.height / 2 - 12 - height / 2 + overlap / 2
        width: Math.max(16, count.implicitWidth + 10)
        height: Math.max(16, count.implicitHeight + 2)
        radius: 10
        color: "#F44336"
        border.color: "white"
        border.width: 1
        Label {
            id: count
            objectName: "notificationBadgeText"
            anchors.centerIn: parent
            text: bell.badge ? bell.badge.badgeText : ""
            color: "white"
            // The digits in the app's font, not the bell's icon font.
            font.family: bell.ApplicationWindow.window ? bell.ApplicationWindow.window.font.family : "Roboto"
            font.bold: true
            font.pixelSize: 9
            Accessible.ignored: true
        }
    }

    Component.onCompleted: {
        if (badge) {
            attachedTo = badge
            attachedTo.attach()
        }
    }
    Component.onDestruction: {
        if (attachedTo)
            attachedTo.detach()
    }
}
