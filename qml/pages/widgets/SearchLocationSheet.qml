import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import "../../platform"

// Finds and picks one search location; the filter and the pick live in C++.
BottomSheet {
    id: root
    objectName: "searchLocationSheet"
    readerTitle: root.sheet.title
    required property QtObject sheet

    onOpened: searchField.forceActiveFocus()

    // The list makes rows only for the places in view, so Tab alone would
    // stop at the last row made: the keyboard goes from the field through
    // every place by index and round again, each place scrolled into view.
    function focusPlace(index) {
        if (index < 0 || index >= list.count)
            return false
        list.positionViewAtIndex(index, ListView.Contain)
        list.forceLayout()
        const row = list.itemAtIndex(index)
        if (!row)
            return false
        row.forceActiveFocus(Qt.TabFocusReason)
        return true
    }

    contentItem: Rectangle {
        color: "white"
        radius: 20
        // Only the top corners are rounded.
        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: 20
            color: "white"
        }

        ColumnLayout {
            anchors.fill: parent
            anchors.margins: 16
            spacing: 12

            Rectangle {
                Layout.alignment: Qt.AlignHCenter
                width: 40
                height: 4
                radius: 2
                color: "#9E9E9E"
            }
            Label {
                Layout.fillWidth: true
                text: root.sheet.title
                font.pixelSize: 18
                font.weight: Font.Bold
                color: "#000000"
            }
            TextField {
                id: searchField
                objectName: "locationSearchField"
                Layout.fillWidth: true
                placeholderText: root.sheet.hintText
                // The sign sits at the reading side's start: the sheet lies
                // in the window's overlay, outside the mirrored page tree.
                readonly property bool rtl: Qt.application.layoutDirection === Qt.RightToLeft
                leftPadding: rtl ? 12 : 40
                rightPadding: rtl ? 40 : 12
                Accessible.name: root.sheet.hintText
                onTextChanged: root.sheet.filterItems(text)
                Keys.onTabPressed: (event) => { event.accepted = root.focusPlace(0) }
                Keys.onBacktabPressed: (event) => { event.accepted = root.focusPlace(list.count - 1) }
                background: Rectangle {
                    radius: 12
                    color: "#F0F0F0"
                    Label {
                        anchors.verticalCenter: parent.verticalCenter
                        x: searchField.rtl ? parent.width - width - 10 : 10
                        text: "search"
                        font.family: "Material Icons"
                        Accessible.ignored: true
                        font.capitalization: Font.MixedCase
                        font.pixelSize: 22
                        color: "#9E9E9E"
                    }
                }
            }
            Item {
                Layout.fillWidth: true
                Layout.fillHeight: true
                Label {
                    objectName: "noLocationsText"
                    anchors.centerIn: parent
                    visible: root.sheet.count === 0
                    text: root.sheet.emptyText
                    color: "#9E9E9E"
                }
                ListView {
                    id: list
                    objectName: "locationList"
                    anchors.fill: parent
                    clip: true
                    visible: root.sheet.count > 0
                    model: root.sheet
                    delegate: ItemDelegate {
                        id: row
                        Accessible.onPressAction: clicked()
                        focusPolicy: Qt.StrongFocus
                        required property int index
                        required property string name
                        objectName: "locationRow" + index
                        width: ListView.view.width
                        Accessible.name: name
                        onActiveFocusChanged: if (activeFocus) ListView.view.positionViewAtIndex(index, ListView.Contain)
                        Keys.onTabPressed: {
                            if (!root.focusPlace(index + 1))
                                searchField.forceActiveFocus(Qt.TabFocusReason)
                        }
                        Keys.onBacktabPressed: {
                            if (!root.focusPlace(index - 1))
                                searchField.forceActiveFocus(Qt.BacktabFocusReason)
                        }
                        contentItem: RowLayout {
                            spacing: 12
                            Label {
                                text: "location_on"
                                font.family: "Material Icons"
                                Accessible.ignored: true
                                font.capitalization: Font.MixedCase
                                font.pixelSize: 20
                                color: Material.primary
                            }
                            Label {
                                Layout.fillWidth: true
                                text: row.name
                                font.pixelSize: 16
                                color: "#000000"
                            }
                        }
                        onClicked: root.sheet.select(index)
                        Rectangle {
                            anchors.bottom: parent.bottom
                            width: parent.width
                            height: 1
                            color: "#EEEEEE"
                        }
                    }
                }
            }
        }
    }
}
