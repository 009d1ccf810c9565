import QtQuick
import QtQuick.Controls
import BusApp.Platform

// Base of dialogs opened through the navigator: modal, and never closed by
// a tap outside; back and the dialog's own buttons close it.
Dialog {
    property int entryId: -1
    modal: true
    closePolicy: Popup.NoAutoClose
    anchors.centerIn: parent
    width: Math.min(parent ? parent.width - 48 : 320, 360)

    function dismiss(result) {
        Navigator.closeFromQml(entryId, result)
    }
}
