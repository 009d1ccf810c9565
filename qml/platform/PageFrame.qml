import QtQuick
import QtQuick.Controls
import BusApp.Platform

// What the StackView holds for one navigator entry: it loads the page and
// reports when it is gone, so what the page kept alive can be released.
Item {
    id: frame
    required property int entryId
    required property url pageSource
    required property var pageProperties
    readonly property alias page: loader.item

    // The page on top holds the keyboard: keys reach it (and the control it
    // marked with focus: true) without a click first.
    readonly property bool onTop: StackView.status === StackView.Active
    onOnTopChanged: takeKeyboard()
    function takeKeyboard() {
        if (!onTop || !loader.item)
            return
        if (!loader.item.activeFocus)
            loader.item.forceActiveFocus()
        if (loader.item.placeInitialFocus !== undefined)
            loader.item.placeInitialFocus()
    }

    Loader {
        id: loader
        anchors.fill: parent
        Component.onCompleted: {
            const props = Object.assign({ navEntryId: frame.entryId }, frame.pageProperties)
            setSource(frame.pageSource, props)
        }
        onLoaded: frame.takeKeyboard()
    }
    Binding {
        target: loader.item
        when: loader.item !== null && loader.item.pageActive !== undefined
        property: "pageActive"
        value: frame.onTop
        restoreMode: Binding.RestoreNone
    }

    Component.onDestruction: Navigator.screenDestroyed(entryId)
}
