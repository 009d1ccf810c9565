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
    title: AppRoot.title
    color: AppRoot.backgroundColor
    font.family: AppRoot.fontFamily

    Material.theme: Material.Light
    Material.primary: AppRoot.primaryColor
    Material.accent: AppRoot.primaryColor

    LayoutMirroring.enabled: AppRoot.rightToLeft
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

    KeyActivation {}
    FocusRing {
        appWindow: window
    }

    // The side menu showing on the current page, if any.
    property Drawer openDrawer: null
    // An open drop-down list (a stand picker's), if any: Escape closes it and nothing else.
    property QtObject openList: null

    // The system back step (Android's back key, Escape on a desktop): one
    // step does one thing, so an open side menu closes before anything else.
    // Escape in the system's own save or print dialog reaches it too: the
    // navigator's back step then closes that dialog and nothing else, so the
    // page whose button opened it (its handler still running under it) stays.
    Shortcut {
        sequences: ["Esc", "Back"]
        context: Qt.ApplicationShortcut
        onActivated: {
            // The list may have closed itself on this same Escape: the step is spent either way.
            if (window.openList) {
                const list = window.openList
                window.openList = null
                if (list.visible)
                    list.close()
                return
            }
            if (window.openDrawer && window.openDrawer.visible && !MessageHost.loadingVisible) {
                window.openDrawer.close()
                return
            }
            Navigator.back()
        }
    }
}
