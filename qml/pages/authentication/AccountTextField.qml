import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import BusApp.Screens
import BusApp.Texts
import "../../platform"

// An input of the account forms in its shadowed box: label, hint, an eye
// button for passwords, and the message of its field rule under it once it
// has been edited or the form has been submitted.
ColumnLayout {
    id: entry
    property alias text: input.text
    property alias input: input
    property string label
    property string hint
    property string rule
    // The text a "repeatPassword" rule compares with.
    property string other
    property bool password: false
    // The eye button's own state: a screen reader is told it as the button's.
    property alias shown: eye.checked
    property bool locked: false
    property bool submitted: false
    property bool touched: false
    // False: the message shows only once the form has been submitted.
    property bool checksWhileTyping: true
    property int hints: Qt.ImhNone
    property string inputName
    readonly property string error: rule.length > 0 ? FieldRules.check(rule, input.text, other) : ""
    readonly property bool showsError: ((checksWhileTyping && touched) || submitted) && error.length > 0
    signal accepted()

    Layout.fillWidth: true
    spacing: 4
    // The field carries the label as its name.
    Label {
        text: entry.label
        color: "#616161"
        font.pixelSize: 13
        Accessible.ignored: true
    }
    // The eye button lies beside the field, not inside it: a screen reader
    // meets the field as a leaf, so a button inside it would be out of the
    // tree, and keys typed on the button would go on to the field.
    Item {
        Layout.fillWidth: true
        implicitWidth: input.implicitWidth
        implicitHeight: input.implicitHeight
        SecretTextField {
            id: input
            objectName: entry.inputName
            secret: entry.password
            anchors.fill: parent
            placeholderText: entry.hint
            enabled: !entry.locked
            echoMode: entry.password && !entry.shown ? TextInput.Password : TextInput.Normal
            inputMethodHints: entry.hints
            rightPadding: entry.password && !mirrored ? 48 : 12
            leftPadding: entry.password && mirrored ? 48 : 12
            Accessible.name: entry.label
            onTextEdited: entry.touched = true
            onAccepted: entry.accepted()
            // A password shown is hidden again once the field and its eye
            // button both lose focus.
            onActiveFocusChanged: if (!activeFocus && !eye.activeFocus) entry.shown = false
            background: Rectangle {
                implicitHeight: 50
                radius: 12
                color: entry.locked ? "#EEEEEE" : "white"
                border.width: input.activeFocus ? 2 : 1
                border.color: entry.showsError ? "#D32F2F" : (input.activeFocus ? entry.Material.primary : "#E0E0E0")
            }
        }
        ToolButton {
            id: eye
            objectName: entry.inputName + "Eye"
            visible: entry.password
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            text: entry.shown ? "visibility" : "visibility_off"
            font.family: "Material Icons"
            font.capitalization: Font.MixedCase
            font.pixelSize: 22
            // Reachable by Tab, so the text can be shown without a pointer.
            focusPolicy: Qt.TabFocus
            checkable: true
            // The same for the accessible state, which Qt copies from the
            // button only once a reader's bridge is on.
            Accessible.checkable: true
            Accessible.checked: checked
            Accessible.name: Strings.keyShowPassword
            Accessible.onPressAction: toggle()
            Accessible.onToggleAction: toggle()
            onActiveFocusChanged: if (!activeFocus && !input.activeFocus) entry.shown = false
        }
    }
    Label {
        objectName: entry.inputName + "Error"
        Layout.fillWidth: true
        visible: entry.showsError
        text: entry.error
        color: "#D32F2F"
        font.pixelSize: 12
        wrapMode: Text.Wrap
    }
}
