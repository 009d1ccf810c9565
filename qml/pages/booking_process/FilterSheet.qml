import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import BusApp.Texts
import "../../platform"

// The filter sheet of the results page. A chip toggles its choice in the
// FilterController at once, so the list behind the sheet follows each tap;
// however the sheet is closed, the choices stay.
BottomSheet {
    id: sheet
    objectName: "filterSheet"
    readerTitle: Strings.keyFilters
    required property QtObject filter
    // The company names known when the sheet opened.
    property var companyOptions: []

    height: parent ? Math.min(parent.height, column.implicitHeight + 40) : 600

    contentItem: Rectangle {
        color: "white"
        radius: 24
        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: 24
            color: "white"
        }

        ColumnLayout {
            id: column
            anchors.fill: parent
            anchors.margins: 16
            spacing: 12

            Rectangle {
                Layout.alignment: Qt.AlignHCenter
                width: 40
                height: 4
                radius: 2
                color: "#BDBDBD"
            }
            RowLayout {
                Layout.fillWidth: true
                Label {
                    Layout.fillWidth: true
                    text: Strings.keyFilters
                    font.pixelSize: 22
                    font.bold: true
                }
                RoundButton {
                    Accessible.onPressAction: clicked()
                    objectName: "closeFilterSheetButton"
                    text: "close"
                    font.family: "Material Icons"
                    // Material capitalises button texts; an icon name must stay as written.
                    font.capitalization: Font.MixedCase
                    font.pixelSize: 20
                    flat: true
                    Accessible.name: Strings.keyClose
                    onClicked: sheet.dismiss()
                }
            }
            Rectangle {
                Layout.fillWidth: true
                height: 1
                color: "#EEEEEE"
            }

            Flickable {
                id: scroller
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.preferredHeight: sections.implicitHeight
                contentWidth: width
                contentHeight: sections.implicitHeight
                clip: true
                ScrollBar.vertical: ScrollBar {}

                ColumnLayout {
                    id: sections
                    width: scroller.width
                    spacing: 24
                    FilterSection {
                        sectionName: "busType"
                        icon: "directions_bus"
                        title: Strings.keyBusType
                        options: sheet.filter.busTypes
                        labels: sheet.filter.busTypeLabels
                        selected: sheet.filter.selectedBusTypes
                        onToggled: (text) => sheet.filter.toggleBusType(text)
                    }
                    FilterSection {
                        sectionName: "company"
                        icon: "business"
                        title: Strings.keyCompanyName
                        options: sheet.companyOptions
                        selected: sheet.filter.selectedCompanies
                        onToggled: (text) => sheet.filter.toggleCompanyName(text)
                    }
                    FilterSection {
                        sectionName: "time"
                        icon: "schedule"
                        title: Strings.keyDepartureTime
                        options: sheet.filter.timeBands
                        selected: sheet.filter.selectedTimes
                        onToggled: (text) => sheet.filter.toggleTime(text)
                    }
                }
            }

            RowLayout {
                Layout.fillWidth: true
                spacing: 12
                // Equal shares, and a label that wraps rather than being cut:
                // the Arabic texts are about twice as long as the English.
                Button {
                    id: resetButton
                    objectName: "resetFiltersButton"
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    text: Strings.keyResetFilters
                    flat: true
                    Accessible.name: text
                    Accessible.onPressAction: clicked()
                    contentItem: SheetButtonLabel {
                        text: resetButton.text
                        color: sheet.Material.primary
                    }
                    background: Rectangle {
                        implicitHeight: 44
                        radius: 8
                        color: "transparent"
                        border.color: sheet.Material.primary
                    }
                    onClicked: sheet.filter.resetFilters()
                }
                Button {
                    id: applyButton
                    objectName: "applyFiltersButton"
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    text: Strings.keyApplyFilters
                    highlighted: true
                    Accessible.name: text
                    Accessible.onPressAction: clicked()
                    contentItem: SheetButtonLabel {
                        text: applyButton.text
                        color: "white"
                    }
                    onClicked: sheet.dismiss()
                }
            }
        }
    }

    component SheetButtonLabel: Label {
        font.pixelSize: 14
        font.weight: Font.DemiBold
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        wrapMode: Text.WordWrap
    }

    component FilterSection: ColumnLayout {
        id: section
        property string sectionName
        property string icon
        property string title
        property var options: []
        // What each option shows, when it differs from the option itself.
        property var labels: []
        property var selected: []
        signal toggled(string text)
        Layout.fillWidth: true
        spacing: 8

        RowLayout {
            spacing: 8
            Label {
                text: section.icon
                font.family: "Material Icons"
                Accessible.ignored: true
                font.capitalization: Font.MixedCase
                font.pixelSize: 20
            }
            Label {
                text: section.title
                font.pixelSize: 16
                font.weight: Font.DemiBold
            }
        }
        Flow {
            Layout.fillWidth: true
            spacing: 8
            Repeater {
                model: section.options
                delegate: AbstractButton {
                    id: chip
                    Accessible.onPressAction: clicked()
                    required property string modelData
                    required property int index
                    readonly property bool chosen: section.selected.indexOf(modelData) >= 0
                    objectName: section.sectionName + "Chip" + index
                    // A checkable button reports its own checked state to a
                    // screen reader (and overrides any other when the reader
                    // first asks), so the chip is checked exactly when the
                    // filter holds its choice, also in a sheet opened again.
                    checkable: true
                    checked: chosen
                    Accessible.role: Accessible.CheckBox
                    readonly property string label: index < section.labels.length ? section.labels[index] : modelData
                    Accessible.name: label
                    Accessible.onToggleAction: clicked()
                    padding: 8
                    leftPadding: 12
                    rightPadding: 12
                    onClicked: {
                        section.toggled(modelData)
                        // The tap toggled the button itself; the filter decides.
                        checked = Qt.binding(() => chip.chosen)
                    }
                    background: Rectangle {
                        radius: 16
                        color: chip.chosen ? sheet.Material.primary : "#F0F0F0"
                        border.color: chip.chosen ? sheet.Material.primary : "#E0E0E0"
                    }
                    contentItem: RowLayout {
                        spacing: 4
                        Label {
                            visible: chip.chosen
                            text: "check_circle"
                            font.family: "Material Icons"
                            Accessible.ignored: true
                            font.capitalization: Font.MixedCase
                            font.pixelSize: 16
                            color: "white"
                        }
                        Label {
                            text: chip.label
                            font.pixelSize: 13
                            font.weight: chip.chosen ? Font.DemiBold : Font.Normal
                            color: chip.chosen ? "white" : "#2C3E50"
                        }
                    }
                }
            }
        }
    }
}
