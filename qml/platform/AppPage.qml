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

    // Tab follows the page from top to bottom: its bar, its content, then
    // the bar at its foot (the page makes its content item last).
    Component.onCompleted: {
        if (header)
            TabOrder.placeBefore(header, contentItem)
        if (footer)
            TabOrder.placeAfter(footer, contentItem)
    }
}
