import QtQuick
import QtQuick.Controls
import BusApp.Platform

// Base of bottom sheets opened through the navigator.
Popup {
    property int entryId: -1
    modal: true
    closePolicy: Popup.NoAutoClose
    x: 0
    y: parent ? parent.height - height : 0
    width: parent ? parent.width : 400
    height: parent ? parent.height * 0.85 : 600
    padding: 0

    function dismiss(result) {
        Navigator.closeFromQml(entryId, result)
    }
}
