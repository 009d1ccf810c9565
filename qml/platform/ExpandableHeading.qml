import QtQuick
import QtQuick.Controls
import BusApp.Platform

// A heading that opens and closes what lies under it. The owner keeps
// `expanded` and changes it on `toggleRequested`, which a tap, Enter, Space
// and a screen reader's press all ask for. A screen reader meets it as
// expandable, expanded or collapsed (src/platform/ExpandableAccessible), and
// is told when that changes.
ItemDelegate {
    id: heading
    property bool expanded: false
    signal toggleRequested()

    focusPolicy: Qt.StrongFocus
    onClicked: toggleRequested()
    Keys.onSpacePressed: toggleRequested()
    Keys.onReturnPressed: toggleRequested()
    Keys.onEnterPressed: toggleRequested()
    onExpandedChanged: ReaderEvents.expandedChanged(heading)
}
