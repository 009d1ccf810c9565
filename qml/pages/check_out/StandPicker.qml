import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts

// One stand picker of the check-out screen: a drop-down of the trip's
// points ("name (time)"), showing its label until a point is chosen.
ComboBox {
    id: picker
    // {"index", "text"} per point, as the page state lists them.
    property var items: []
    // The chosen point's index, -1 for none.
    property int shown: -1
    property string label
    signal chosen(int index)

    Layout.fillWidth: true
    model: items
    textRole: "text"
    valueRole: "index"
    // What shows is what the state holds: the box's own index follows a new
    // list or a pick by itself, so it is put back on the state's each time,
    // and the text is read from the state's index, never from the box's.
    readonly property bool hasChoice: shown >= 0 && shown < items.length
    readonly property string chosenText: hasChoice ? items[shown].text : ""
    currentIndex: shown
    displayText: hasChoice ? chosenText : label
    font.pixelSize: 12
    Accessible.name: hasChoice ? label + ": " + chosenText : label
    onActivated: index => {
        picker.chosen(index)
        picker.currentIndex = Qt.binding(() => picker.shown)
    }
    onCountChanged: picker.currentIndex = Qt.binding(() => picker.shown)
    // The window's back step closes the open list first (one step, one thing).
    readonly property bool listOpen: popup && popup.visible
    onListOpenChanged: {
        const w = picker.ApplicationWindow.window
        if (!w || !("openList" in w))
            return
        if (listOpen) {
            w.openList = picker.popup
            return
        }
        // Cleared after the key that closed it has been handled.
        const list = picker.popup
        Qt.callLater(() => {
            if (w.openList === list)
                w.openList = null
        })
    }
    // A light grey box without a border; the focus still shows.
    background: Rectangle {
        implicitHeight: 44
        radius: 10
        color: "#EEEEEE"
        border.width: picker.visualFocus ? 2 : 0
        border.color: picker.Material.accentColor
    }
    delegate: ItemDelegate {
        required property var modelData
        required property int index
        objectName: picker.objectName + "_" + index
        width: ListView.view ? ListView.view.width : implicitWidth
        text: modelData.text
        font.pixelSize: 12
        highlighted: picker.highlightedIndex === index
        Accessible.name: text
        Accessible.onPressAction: clicked()
    }
}
