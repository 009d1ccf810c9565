import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import BusApp.Platform
import "platform"

ApplicationWindow {
    id: window
    objectName: "appWindow"
    width: 400
    height: 800
    visible: true
    title: qsTr("Bus ")
    color: "#F5F7FA"

    Material.theme: Material.Light
    Material.primary: "#3498DB"
    Material.accent: "#3498DB"

    LayoutMirroring.enabled: Qt.application.layoutDirection === Qt.RightToLeft
    LayoutMirroring.childrenInherit: true

    NavigatorHost {
        id: navigatorHost
        objectName: "navigatorHost"
        anchors.fill: parent
        overlayParent: window.contentItem
    }

    SnackBarHost {
        anchors.fill: parent
    }

    LoadingOverlay {
        parent: window.contentItem
    }

    // The system back step (Android's back key, Escape on a desktop).
    Shortcut {
        sequences: ["Esc", "Back"]
        context: Qt.ApplicationShortcut
        onActivated: Navigator.back()
    }
}
