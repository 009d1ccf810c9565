import QtQuick
import QtQuick.Controls

// A field of several lines. Tab and Shift+Tab move on as from any other
// field (a note has no use for tab characters, and a keyboard user would
// be held in it); Enter still starts a new line.
TextArea {
    id: area
    function moveOn(forward) {
        const next = area.nextItemInFocusChain(forward)
        if (next && next !== area)
            next.forceActiveFocus(forward ? Qt.TabFocusReason : Qt.BacktabFocusReason)
    }
    Keys.onTabPressed: area.moveOn(true)
    Keys.onBacktabPressed: area.moveOn(false)
}
