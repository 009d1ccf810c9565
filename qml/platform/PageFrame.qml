import QtQuick
import BusApp.Platform

// What the StackView holds for one navigator entry: it loads the page and
// reports when it is gone, so what the page kept alive can be released.
Item {
    id: frame
    required property int entryId
    required property url pageSource
    required property var pageProperties
    readonly property alias page: loader.item

    Loader {
        id: loader
        anchors.fill: parent
        Component.onCompleted: {
            const props = Object.assign({ navEntryId: frame.entryId }, frame.pageProperties)
            setSource(frame.pageSource, props)
        }
    }

    Component.onDestruction: Navigator.screenDestroyed(entryId)
}
