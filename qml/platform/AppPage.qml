import QtQuick
import QtQuick.Controls
import BusApp.Platform

// Base of every screen: knows its navigator entry, so it can read the
// arguments of its route.
Page {
    property int navEntryId: -1
    readonly property var routeArguments: navEntryId >= 0 ? Navigator.argumentsOf(navEntryId) : undefined
    background: Rectangle { color: "#F5F7FA" }
}
