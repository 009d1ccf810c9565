import QtQuick
import QtQuick.Controls
import BusApp.Platform

// Base of bottom sheets opened through the navigator. A tap on the dimmed
// area above closes the sheet like the back step does, without a result.
Popup {
    property int entryId: -1
    modal: true
    closePolicy: Popup.CloseOnPressOutside
    onClosed: Navigator.closeFromQml(entryId)
    x: 0
    y: parent ? parent.height - height : 0
    width: parent ? parent.width : 400
    height: parent ? parent.height * 0.85 : 600
    padding: 0

    function dismiss(result) {
        Navigator.closeFromQml(entryId, result)
    }
}
