import QtQuick
import QtQuick.Controls
import BusApp.Platform

// Base of dialogs opened through the navigator: modal, and never closed by
// a tap outside; back and the dialog's own buttons close it.
Dialog {
    id: dialog
    property int entryId: -1
    // What a screen reader names the dialog: its title in the language shown.
    property string readerTitle: title
    modal: true
    closePolicy: Popup.NoAutoClose
    // Centred on whole pixels: the shadow layer drawn at half a pixel
    // splits the box along its diagonal, one half a pixel row below the
    // other, which shows as notches at its corners.
    x: parent ? Math.round((parent.width - width) / 2) : 0
    y: parent ? Math.round((parent.height - height) / 2) : 0
    width: Math.min(parent ? parent.width - 48 : 320, 360)

    // A sheet or dialog holds the keyboard while it is open: it takes the
    // focus (Tab then goes round its own controls only, never the page
    // behind it), on its first control unless it put the focus somewhere
    // itself.
    focus: true
    onOpened: Qt.callLater(function () { if (contentItem) TabOrder.takeKeyboard(contentItem.parent) })
    // Closed, it hands the keyboard back to what opened it (BottomSheet).
    property Item opener: null
    onAboutToShow: opener = parent ? TabOrder.focusedItem(parent) : null
    onAboutToHide: if (opener) TabOrder.giveBack(opener)
    onClosed: if (opener) TabOrder.giveBack(opener)

    // A screen reader meets it as a dialog named by its title. Qt Quick
    // reports a popup through the item that holds its content, which the
    // Accessible attached type cannot reach from the popup (no item).
    Binding {
        target: dialog.contentItem ? dialog.contentItem.parent : null
        property: "Accessible.role"
        value: Accessible.Dialog
    }
    Binding {
        target: dialog.contentItem ? dialog.contentItem.parent : null
        property: "Accessible.name"
        value: dialog.readerTitle
    }

    function dismiss(result) {
        Navigator.closeFromQml(entryId, result)
    }
}
