import QtQuick
import QtQuick.Controls
import BusApp.Platform

// Base of bottom sheets opened through the navigator. A tap on the dimmed
// area above, or a drag downwards, closes the sheet like the back step
// does, without a result. The sheet's own panel is its content; the base
// draws nothing behind it.
Popup {
    id: sheet
    property int entryId: -1
    // What a screen reader names the sheet: its title in the language shown.
    property string readerTitle: ""
    // How far the passenger has pulled the sheet down.
    property real dragOffset: 0
    // Pulled further than this, the sheet closes.
    readonly property real closeDistance: Math.min(height * 0.25, 160)

    // Hidden by the view while a page pushed over it is up: still open for
    // the navigator, so closing it then ends nothing.
    property bool setAside: false

    modal: true
    closePolicy: Popup.CloseOnPressOutside
    onClosed: {
        if (setAside)
            return
        if (opener)
            TabOrder.giveBack(opener)
        Navigator.closeFromQml(entryId)
    }
    x: 0
    y: (parent ? parent.height - height : 0) + dragOffset
    width: parent ? parent.width : 400
    height: parent ? parent.height * 0.85 : 600
    padding: 0

    // A sheet or dialog holds the keyboard while it is open: it takes the
    // focus (Tab then goes round its own controls only, never the page
    // behind it), on its first control unless it put the focus somewhere
    // itself.
    focus: true
    onOpened: Qt.callLater(function () { if (contentItem) TabOrder.takeKeyboard(contentItem.parent) })

    // What had the keyboard when the sheet came (the control that opened
    // it): closed, the sheet hands the keyboard back there.
    property Item opener: null
    onAboutToShow: opener = parent ? TabOrder.focusedItem(parent) : null
    onAboutToHide: if (opener) TabOrder.giveBack(opener)

    // A screen reader meets it as a dialog named by its title. Qt Quick
    // reports a popup through the item that holds its content, which the
    // Accessible attached type cannot reach from the popup (no item).
    Binding {
        target: sheet.contentItem ? sheet.contentItem.parent : null
        property: "Accessible.role"
        value: Accessible.Dialog
    }
    Binding {
        target: sheet.contentItem ? sheet.contentItem.parent : null
        property: "Accessible.name"
        value: sheet.readerTitle
    }

    function dismiss(result) {
        Navigator.closeFromQml(entryId, result)
    }

    Behavior on dragOffset {
        enabled: !pull.active
        NumberAnimation { duration: 150; easing.type: Easing.OutCubic }
    }

    // Presses that the content does not take (the handle, the title, the
    // panel's margins) land here; lists and fields keep theirs.
    background: Item {
        objectName: "sheetDragArea"
        DragHandler {
            id: pull
            target: null
            xAxis.enabled: false
            // Scene positions: the sheet moves under the finger while it drags.
            readonly property real pulled: centroid.scenePosition.y - centroid.scenePressPosition.y
            onPulledChanged: if (active) sheet.dragOffset = Math.max(0, pulled)
            onActiveChanged: {
                if (active)
                    return
                if (sheet.dragOffset > sheet.closeDistance)
                    sheet.dismiss()
                else
                    sheet.dragOffset = 0
            }
        }
    }
}
