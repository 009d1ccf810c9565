import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import BusApp.Platform
import BusApp.Screens
import BusApp.Texts
import "../../platform"

// The contact form: name, mobile number and e-mail (from the profile when
// signed in), subject and message, sent as a support inquiry.
AppPage {
    id: page
    objectName: "contactSupportScreen"
    property QtObject controller
    property bool submitted: false

    ContactSupportScreenState {
        id: pageState
        controller: page.controller
        onPrefilled: {
            nameField.text = pageState.name
            mobileField.text = pageState.mobile
            emailField.text = pageState.email
        }
    }
    Component.onCompleted: pageState.start()

    function submit() {
        page.submitted = true
        const fields = [nameField, mobileField, emailField, subjectField, messageField]
        let valid = true
        for (const field of fields) {
            if (field.error.length > 0)
                valid = false
        }
        if (!valid)
            return
        pageState.submit(mobileField.text, subjectField.text, messageField.text, nameField.text, emailField.text,
                     page.navEntryId)
    }

    header: ToolBar {
        Material.background: Material.primary
        Material.foreground: "white"
        RowLayout {
            anchors.fill: parent
            ToolButton {
                Accessible.onPressAction: clicked()
                objectName: "contactBackButton"
                // Mirrored by its glyph, not by a flip: a flipped button is reported off screen.
                text: page.LayoutMirroring.enabled ? "arrow_forward" : "arrow_back"
                font.family: "Material Icons"
                font.capitalization: Font.MixedCase
                font.pixelSize: 24
                Accessible.name: Strings.buttonTextNameBack
                onClicked: Navigator.back()
            }
            Label {
                Layout.fillWidth: true
                text: Strings.keyContactForm
                color: "white"
                font.pixelSize: 20
                elide: Text.ElideRight
            }
        }
    }

    component FormField: ColumnLayout {
        id: entry
        property alias text: input.text
        property alias input: input
        property string label
        property string rule
        property bool locked: false
        property string inputName
        property int hints: Qt.ImhNone
        signal accepted()
        readonly property string error: FieldRules.check(entry.rule, input.text)
        Layout.fillWidth: true
        spacing: 2
        TextField {
            id: input
            objectName: entry.inputName
            Layout.fillWidth: true
            placeholderText: entry.label
            onAccepted: entry.accepted()
            inputMethodHints: entry.hints
            enabled: !entry.locked
            Accessible.name: entry.label
            background: Rectangle {
                implicitHeight: 48
                radius: 8
                color: entry.locked ? "#EEEEEE" : "white"
                border.width: input.activeFocus ? 2 : 1
                border.color: (page.submitted && entry.error.length > 0) ? "#D32F2F"
                              : (input.activeFocus ? page.Material.primary : "#BDBDBD")
            }
        }
        Label {
            Layout.fillWidth: true
            visible: page.submitted && entry.error.length > 0
            text: entry.error
            color: "#D32F2F"
            font.pixelSize: 12
            wrapMode: Text.Wrap
        }
    }

    BusyIndicator {
        objectName: "contactLoading"
        anchors.centerIn: parent
        running: pageState.loading
        visible: pageState.loading
    }

    Flickable {
        id: scroller
        anchors.fill: parent
        visible: !pageState.loading
        contentHeight: form.implicitHeight + 40
        clip: true
        ScrollIndicator.vertical: ScrollIndicator {}

        ColumnLayout {
            id: form
            x: 20
            y: 20
            width: scroller.width - 40
            spacing: 12

            FormField {
                id: nameField
                objectName: "contactNameField"
                label: Strings.name
                rule: "contactName"
                locked: pageState.nameLocked
                inputName: "contactNameInput"
                onAccepted: mobileField.input.forceActiveFocus()
            }
            FormField {
                id: mobileField
                objectName: "contactMobileField"
                label: Strings.keyMobileNumber
                rule: "contactMobile"
                locked: pageState.mobileLocked
                inputName: "contactMobileInput"
                hints: Qt.ImhDialableCharactersOnly
                onAccepted: emailField.input.forceActiveFocus()
            }
            FormField {
                id: emailField
                objectName: "contactEmailField"
                label: Strings.email
                rule: "contactEmail"
                locked: pageState.emailLocked
                inputName: "contactEmailInput"
                hints: Qt.ImhEmailCharactersOnly
                onAccepted: subjectField.input.forceActiveFocus()
            }
            FormField {
                id: subjectField
                objectName: "contactSubjectField"
                label: Strings.keySubject
                rule: "contactSubject"
                inputName: "contactSubjectInput"
                onAccepted: messageField.forceActiveFocus()
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                readonly property string error: FieldRules.check("contactMessage", messageField.text)
                id: messageBox
                NoteArea {
                    id: messageField
                    objectName: "contactMessageInput"
                    Layout.fillWidth: true
                    Layout.minimumHeight: 3 * font.pixelSize * 1.6 + topPadding + bottomPadding
                    Layout.maximumHeight: 5 * font.pixelSize * 1.6 + topPadding + bottomPadding
                    placeholderText: Strings.keyMessage
                    wrapMode: TextEdit.Wrap
                    Accessible.name: Strings.keyMessage
                    readonly property string error: messageBox.error
                    background: Rectangle {
                        radius: 8
                        color: "white"
                        border.width: messageField.activeFocus ? 2 : 1
                        border.color: (page.submitted && messageBox.error.length > 0) ? "#D32F2F"
                                      : (messageField.activeFocus ? page.Material.primary : "#BDBDBD")
                    }
                }
                Label {
                    Layout.fillWidth: true
                    visible: page.submitted && messageBox.error.length > 0
                    text: messageBox.error
                    color: "#D32F2F"
                    font.pixelSize: 12
                    wrapMode: Text.Wrap
                }
            }

            RowLayout {
                Layout.fillWidth: true
                Layout.topMargin: 8
                spacing: 12
                Button {
                    Accessible.onPressAction: clicked()
                    objectName: "contactCancelButton"
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    Layout.preferredHeight: 50
                    flat: true
                    text: Strings.keyCancel
                    Accessible.name: text
                    Material.foreground: page.Material.primary
                    background: Rectangle {
                        radius: 10
                        color: "transparent"
                        border.width: parent.visualFocus ? 3 : 1.5
                        border.color: page.Material.primary
                    }
                    onClicked: Navigator.closeFromQml(page.navEntryId)
                }
                Button {
                    Accessible.onPressAction: clicked()
                    objectName: "contactSubmitButton"
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    Layout.preferredHeight: 50
                    text: Strings.submit
                    enabled: !pageState.sending
                    highlighted: true
                    Accessible.name: text
                    onClicked: page.submit()
                }
            }
        }
    }
}
