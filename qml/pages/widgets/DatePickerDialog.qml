import QtQuick
import QtQuick.Controls
import BusApp.Texts
import QtQuick.Controls.Material
import QtQuick.Layouts
import BusApp.Screens
import "../../platform"

// A month calendar to pick one day between firstDate and lastDate (texts
// "yyyy-MM-dd"). OK closes it with the picked day as its result; Cancel and
// the back step close it without one.
OverlayPopup {
    id: picker
    objectName: "datePicker"
    property string firstDate
    property string initialDate
    property string lastDate
    property string languageCode: "en"
    property string okText: "OK"
    property string cancelText: "Cancel"
    // Which date is picked ("Journey Date", "Return Date"), for a screen reader.
    readerTitle: ""

    readonly property bool rightToLeft: languageCode === "ar"
    readonly property var pickerLocale: Qt.locale(languageCode)
    property string selectedDate: initialDate
    property int shownYear: Number(initialDate.substring(0, 4))
    property int shownMonth: Number(initialDate.substring(5, 7)) - 1

    function isoOf(year, month, day) {
        const pad = n => (n < 10 ? "0" : "") + n
        return year + "-" + pad(month + 1) + "-" + pad(day)
    }
    function inRange(iso) {
        return iso >= firstDate && iso <= lastDate
    }
    function shiftMonth(step) {
        let m = shownMonth + step
        let y = shownYear
        if (m < 0) { m = 11; y -= 1 }
        if (m > 11) { m = 0; y += 1 }
        shownMonth = m
        shownYear = y
    }
    // The keyboard's place in the grid: arrows move it, Enter or Space picks it.
    // Left and Right follow the reading direction: in Arabic, Left is the next day.
    property bool dayFocused: false
    function dayCell(iso) {
        const cells = grid.contentItem ? grid.contentItem.children : []
        for (let i = 0; i < cells.length; ++i) {
            if (cells[i].iso === iso && cells[i].inMonth)
                return cells[i]
        }
        return null
    }
    function focusDay(iso) {
        const year = Number(iso.substring(0, 4))
        const month = Number(iso.substring(5, 7)) - 1
        if (year !== shownYear || month !== shownMonth) {
            shownYear = year
            shownMonth = month
        }
        dayFocused = true
        // A month shown anew builds its days first.
        const cell = dayCell(iso)
        if (cell)
            cell.forceActiveFocus(Qt.TabFocusReason)
        else
            Qt.callLater(() => {
                const later = dayCell(iso)
                if (!later)
                    return
                dayFocused = true
                later.forceActiveFocus(Qt.TabFocusReason)
            })
    }
    function moveDay(from, days) {
        const to = DateHelper.shiftedDay(from, days, firstDate, lastDate)
        if (to !== "")
            focusDay(to)
    }
    function keyDays(key) {
        const forward = rightToLeft ? -1 : 1
        switch (key) {
        case Qt.Key_Left: return -forward
        case Qt.Key_Right: return forward
        case Qt.Key_Up: return -7
        case Qt.Key_Down: return 7
        }
        return 0
    }

    readonly property bool canGoBack: isoOf(shownYear, shownMonth, 1) > firstDate.substring(0, 8) + "01"
    readonly property bool canGoForward: isoOf(shownYear, shownMonth, 1) < lastDate.substring(0, 8) + "01"

    Material.primary: "#3498DB"
    Material.accent: "#3498DB"
    Material.background: "white"
    width: Math.min(parent ? parent.width - 32 : 340, 360)

    contentItem: ColumnLayout {
        Accessible.role: Accessible.Dialog
        Accessible.name: DateHelper.monthTitle(picker.shownYear, picker.shownMonth + 1, picker.languageCode)
        LayoutMirroring.enabled: picker.rightToLeft
        LayoutMirroring.childrenInherit: true
        spacing: 8

        RowLayout {
            Layout.fillWidth: true
            ToolButton {
                id: previousButton
                Accessible.onPressAction: clicked()
                objectName: "datePickerPrevious"
                enabled: picker.canGoBack
                // The icon font mirrors its arrows in right-to-left text.
                text: "chevron_left"
                font.family: "Material Icons"
                font.capitalization: Font.MixedCase
                font.pixelSize: 24
                Accessible.name: Strings.keyPreviousMonth
                onClicked: picker.shiftMonth(-1)
            }
            Label {
                objectName: "datePickerTitle"
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: DateHelper.monthTitle(picker.shownYear, picker.shownMonth + 1, picker.languageCode)
                font.pixelSize: 16
                font.weight: Font.Bold
            }
            ToolButton {
                id: nextButton
                Accessible.onPressAction: clicked()
                objectName: "datePickerNext"
                enabled: picker.canGoForward
                text: "chevron_right"
                font.family: "Material Icons"
                font.capitalization: Font.MixedCase
                font.pixelSize: 24
                Accessible.name: Strings.keyNextMonth
                onClicked: picker.shiftMonth(1)
            }
        }

        DayOfWeekRow {
            Layout.fillWidth: true
            locale: picker.pickerLocale
            delegate: Label {
                required property string narrowName
                text: narrowName
                horizontalAlignment: Text.AlignHCenter
                color: "#757575"
                font.pixelSize: 12
            }
        }

        MonthGrid {
            id: grid
            objectName: "datePickerGrid"
            Layout.fillWidth: true
            month: picker.shownMonth
            year: picker.shownYear
            locale: picker.pickerLocale
            // Tab onto the grid itself lands on the picked day.
            onActiveFocusChanged: {
                if (!activeFocus)
                    picker.dayFocused = false
                else if (Window.activeFocusItem === grid && picker.inRange(picker.selectedDate))
                    picker.focusDay(picker.selectedDate)
            }
            delegate: AbstractButton {
                id: cell
                Accessible.onPressAction: clicked()
                required property int day
                required property int month
                required property int year
                readonly property string iso: picker.isoOf(year, month, day)
                readonly property bool inMonth: month === grid.month
                readonly property bool picked: iso === picker.selectedDate
                objectName: "datePickerDay_" + iso
                implicitHeight: 40
                enabled: inMonth && picker.inRange(iso)
                opacity: inMonth ? 1 : 0
                Accessible.name: DateHelper.spokenDay(iso, picker.languageCode)
                // Qt's accessibility leaves out that a control is disabled,
                // so a day that cannot be picked says so itself.
                Accessible.description: enabled ? "" : Strings.inLanguage("Not available", "غير متاح")
                Accessible.checkable: true
                Accessible.checked: picked
                focusPolicy: Qt.StrongFocus
                onClicked: picker.selectedDate = iso
                // Tab into the grid lands on the picked day (or the first one
                // that can be picked when the picked one is not shown).
                onActiveFocusChanged: {
                    if (!activeFocus || picker.dayFocused)
                        return
                    picker.dayFocused = true
                    // The reason is known once the focus has come in.
                    Qt.callLater(() => {
                        const byTab = cell.focusReason === Qt.TabFocusReason || cell.focusReason === Qt.BacktabFocusReason
                        if (!cell.activeFocus || cell.picked || !byTab)
                            return
                        const chosen = picker.dayCell(picker.selectedDate)
                        if (chosen && chosen.enabled)
                            chosen.forceActiveFocus(cell.focusReason)
                    })
                }
                // The month is one stop of the Tab order: Tab leaves it for the
                // buttons below, Shift+Tab for the month buttons above.
                Keys.onTabPressed: cancelButton.forceActiveFocus(Qt.TabFocusReason)
                Keys.onBacktabPressed: (nextButton.enabled ? nextButton : previousButton).forceActiveFocus(Qt.BacktabFocusReason)
                Keys.onPressed: (event) => {
                    const days = picker.keyDays(event.key)
                    if (days === 0 || (event.modifiers & ~Qt.KeypadModifier) !== 0)
                        return
                    event.accepted = true
                    picker.moveDay(cell.iso, days)
                }
                background: Rectangle {
                    anchors.centerIn: parent
                    width: 36
                    height: 36
                    radius: 18
                    color: cell.picked ? "#3498DB" : "transparent"
                    border.width: cell.visualFocus ? 2 : 0
                    border.color: "#2C3E50"
                }
                contentItem: Label {
                    text: DateHelper.dayNumber(cell.day, picker.languageCode)
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    color: cell.picked ? "white" : (cell.enabled ? "#000000" : "#BDBDBD")
                }
            }
        }
    }

    footer: DialogButtonBox {
        LayoutMirroring.enabled: picker.rightToLeft
        LayoutMirroring.childrenInherit: true
        Button {
            id: cancelButton
            Accessible.onPressAction: clicked()
            objectName: "datePickerCancel"
            text: picker.cancelText
            flat: true
            Accessible.name: text
            DialogButtonBox.buttonRole: DialogButtonBox.ActionRole
            onClicked: picker.dismiss(undefined)
        }
        Button {
            Accessible.onPressAction: clicked()
            objectName: "datePickerOk"
            text: picker.okText
            flat: true
            enabled: picker.inRange(picker.selectedDate)
            Accessible.name: text
            DialogButtonBox.buttonRole: DialogButtonBox.ActionRole
            onClicked: picker.dismiss(picker.selectedDate)
        }
    }
}
