import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The wallet-number dialog's content: the note, the number field with its
// phone sign and the reason a number was refused. The dialog's own buttons
// (Cancel, Continue) check what the field holds through `dialogState`.
ColumnLayout {
    id: content
    objectName: "phoneInputDialog"
    // PhoneInputDialogState: texts in the dialog's language, the check.
    property QtObject dialogState: null
    spacing: 12
    LayoutMirroring.enabled: content.dialogState ? content.dialogState.arabic : false
    LayoutMirroring.childrenInherit: true

    Label {
        objectName: "phoneInputNote"
        Layout.fillWidth: true
        text: content.dialogState ? content.dialogState.note : ""
        wrapMode: Text.Wrap
        color: "#616161"
        font.pixelSize: 14
        horizontalAlignment: Text.AlignHCenter
        Accessible.name: text
    }

    Label {
        objectName: "phoneInputLabel"
        text: content.dialogState ? content.dialogState.fieldLabel : ""
        font.pixelSize: 13
        color: "#424242"
        Accessible.ignored: true
    }

    RowLayout {
        Layout.fillWidth: true
        spacing: 8
        Label {
            // A plain phone sign; the field says what it is for.
            text: "\u260E"
            font.pixelSize: 22
            color: "#757575"
            Accessible.ignored: true
        }
        TextField {
            id: field
            objectName: "phoneInputField"
            Layout.fillWidth: true
            focus: true
            placeholderText: content.dialogState ? content.dialogState.fieldHint : ""
            text: content.dialogState ? content.dialogState.initialPhone : ""
            inputMethodHints: Qt.ImhDialableCharactersOnly
            // Numbers read left to right in both languages.
            horizontalAlignment: TextInput.AlignLeft
            LayoutMirroring.enabled: false
            Accessible.name: content.dialogState ? content.dialogState.fieldLabel : ""
            onTextChanged: if (content.dialogState) content.dialogState.typed = text
            Component.onCompleted: forceActiveFocus()
        }
    }

    Label {
        objectName: "phoneInputError"
        Layout.fillWidth: true
        visible: text !== ""
        text: content.dialogState ? content.dialogState.errorText : ""
        color: "#D32F2F"
        font.pixelSize: 13
        wrapMode: Text.Wrap
        Accessible.name: text
    }
}
