import QtQuick
import QtQuick.Controls
import BusApp.Platform

// Base of every screen: knows its navigator entry, so it can read the
// arguments of its route.
Page {
    property int navEntryId: -1
    // A start screen that only stands in while the app gets ready gives way
    // to the next page at once, without the page slide.
    property bool givesWayAtOnce: false
    readonly property var routeArguments: navEntryId >= 0 ? Navigator.argumentsOf(navEntryId) : undefined
    background: Rectangle { color: "#F5F7FA" }
}
