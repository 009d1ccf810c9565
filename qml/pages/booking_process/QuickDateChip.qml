import QtQuick
import QtQuick.Controls

// A quick-date chip: primary tint when it is the departure's day.
AbstractButton {
    id: chip
    Accessible.onPressAction: clicked()
    property bool selected: false
    property color primary
    implicitHeight: 30
    Accessible.name: text
    // Selected, not only checked: a button's own accessibility resets the
    // checked state to its (never toggled) checked property once a reader
    // connects.
    Accessible.checkable: true
    Accessible.checked: selected
    Accessible.selectable: true
    Accessible.selected: selected
    background: Rectangle {
        radius: 8
        color: chip.selected ? Qt.rgba(chip.primary.r, chip.primary.g, chip.primary.b, 0.1) : "#F5F5F5"
        border.color: chip.selected ? Qt.rgba(chip.primary.r, chip.primary.g, chip.primary.b, 0.3) : "#E0E0E0"
    }
    contentItem: Label {
        text: chip.text
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        font.pixelSize: 12
        font.weight: chip.selected ? Font.DemiBold : Font.Normal
        color: chip.selected ? chip.primary : "#616161"
        elide: Text.ElideRight
    }
}
