import QtQuick
import QtQuick.Controls

// A text field for a password, a card number, a security code or a one-time
// code. A screen reader meets it named by its Accessible.name and reported
// as a password field, and is never given what is typed in it
// (src/platform/SecretFieldAccessible). `secret: false` makes it a plain
// field, for a form whose fields are one component.
TextField {
    property bool secret: true
    inputMethodHints: Qt.ImhSensitiveData | Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
    // With a screen reader on, Qt Quick marks a field in password echo mode
    // on its Accessible object, and that object then answers its name as
    // empty, so the reader would hear the placeholder. This field's own
    // interface says it is a password field; the name stays the label's.
    Accessible.onPasswordEditChanged: if (Accessible.passwordEdit) Accessible.passwordEdit = false
}
