import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import BusApp.Platform

// The modal loading dialog: nothing the passenger does closes it.
Popup {
    id: loading
    objectName: "loadingDialog"
    modal: true
    closePolicy: Popup.NoAutoClose
    visible: MessageHost.loadingVisible
    anchors.centerIn: parent
    padding: 20

    // Laid out left to right in both languages.
    RowLayout {
        LayoutMirroring.enabled: false
        LayoutMirroring.childrenInherit: true
        spacing: 16
        BusyIndicator {
            // Stops as the dialog starts to close, while it is still in the
            // window: a spinner still turning when its popup leaves the
            // window keeps asking for frames for as long as the app runs.
            running: MessageHost.loadingVisible
            implicitWidth: 32
            implicitHeight: 32
        }
        Label {
            text: MessageHost.loadingMessage
            color: "black"
            Accessible.name: text
        }
    }
}
