import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import BusApp.Platform
import BusApp.Screens
import BusApp.Texts
import "../../platform"

// The sign-in screen: e-mail or mobile number and password, the biometric
// sign-in (face button) when the device has biometrics, and the ways to
// recovery and registration. What it does is LoginPageState's.
AppPage {
    id: page
    objectName: "loginPage"
    // Not drawn (the page has no bar): what a screen reader names it.
    title: Strings.login
    background: Rectangle { color: "white" }

    property bool backFlag: true
    property bool canGoBack: backFlag
    readonly property color primary: Material.primary
    readonly property bool hasPageBelow: canGoBack && Navigator.depth > 1

    LoginPageState {
        id: state
    }

    Component.onCompleted: Qt.callLater(state.start)

    Flickable {
        anchors.fill: parent
        contentHeight: column.implicitHeight + 40
        clip: true

        ColumnLayout {
            id: column
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.margins: 20
            y: 20
            spacing: 14

            Item {
                Layout.fillWidth: true
                Layout.preferredHeight: 250
                Image {
                    objectName: "loginLogo"
                    visible: state.logoUrl !== ""
                    anchors.centerIn: parent
                    width: Math.min(350, parent.width)
                    height: 250
                    fillMode: Image.PreserveAspectFit
                    source: state.logoUrl
                    Accessible.ignored: true
                }
                // The app's own logo, in the theme's colour: drawn, then
                // everything it covers filled with the colour.
                Canvas {
                    id: tintedLogo
                    objectName: "loginLogoTinted"
                    readonly property string picture: "qrc:/assets/images/bus_drawer.png"
                    readonly property color tint: page.primary
                    visible: state.logoUrl === ""
                    anchors.fill: parent
                    Accessible.ignored: true
                    Component.onCompleted: loadImage(picture)
                    onImageLoaded: requestPaint()
                    onTintChanged: requestPaint()
                    onWidthChanged: requestPaint()
                    onPaint: {
                        const ctx = getContext("2d")
                        ctx.reset()
                        if (!isImageLoaded(picture))
                            return
                        const side = Math.min(width, height)
                        const x = (width - side) / 2
                        const y = (height - side) / 2
                        ctx.drawImage(picture, x, y, side, side)
                        ctx.globalCompositeOperation = "source-in"
                        ctx.fillStyle = tint
                        ctx.fillRect(0, 0, width, height)
                    }
                }
            }

            Label {
                objectName: "loginTitle"
                text: Strings.login
                color: page.primary
                font.pixelSize: 30
                font.bold: true
                Layout.alignment: Qt.AlignHCenter
            }

            // A visible label above each field: the hint goes as the passenger types.
            Label {
                objectName: "identifierLabel"
                Layout.fillWidth: true
                text: Strings.loginMail + " " + Strings.keyOr + " " + Strings.loginPhone
                color: "#616161"
                font.pixelSize: 13
                wrapMode: Text.Wrap
                Accessible.ignored: true
            }
            TextField {
                id: identifierField
                objectName: "identifierField"
                Layout.fillWidth: true
                placeholderText: Strings.keyEnterYourEmailOrPhone
                inputMethodHints: Qt.ImhNoAutoUppercase
                text: state.identifier
                onTextEdited: state.identifier = text
                Accessible.name: Strings.loginMail + " " + Strings.keyOr + " " + Strings.loginPhone
                KeyNavigation.tab: passwordField
                Keys.onReturnPressed: passwordField.forceActiveFocus()
            }
            Label {
                objectName: "identifierError"
                visible: state.identifierError !== ""
                text: state.identifierError
                color: "#D32F2F"
                font.pixelSize: 12
            }

            Label {
                objectName: "passwordLabel"
                Layout.fillWidth: true
                text: Strings.loginPass
                color: "#616161"
                font.pixelSize: 13
                wrapMode: Text.Wrap
                Accessible.ignored: true
            }
            Item {
                objectName: "passwordGroup"
                Layout.fillWidth: true
                implicitHeight: passwordField.implicitHeight
                SecretTextField {
                    id: passwordField
                    objectName: "passwordField"
                    anchors.fill: parent
                    placeholderText: Strings.enterYPassword
                    echoMode: TextInput.Password
                    text: state.password
                    onTextEdited: state.password = text
                    Accessible.name: Strings.loginPass
                    Keys.onReturnPressed: state.submitLogin()
                    Keys.onEnterPressed: state.submitLogin()
                }
            }
            Label {
                objectName: "passwordError"
                visible: state.passwordError !== ""
                text: state.passwordError
                color: "#D32F2F"
                font.pixelSize: 12
            }

            Button {
                Accessible.onPressAction: clicked()
                objectName: "forgotPasswordLink"
                flat: true
                Layout.alignment: Qt.AlignRight
                text: Strings.forgetPassword
                Material.foreground: "grey"
                Accessible.name: text
                onClicked: state.forgotPassword()
            }

            RowLayout {
                Layout.fillWidth: true
                spacing: 8
                Button {
                    Accessible.onPressAction: clicked()
                    objectName: "signInButton"
                    Layout.fillWidth: true
                    Layout.preferredHeight: 50
                    enabled: !state.busy
                    highlighted: true
                    text: Strings.signIn
                    font.pixelSize: 16
                    font.bold: true
                    Accessible.name: text
                    onClicked: state.submitLogin()
                    Keys.onReturnPressed: state.submitLogin()
                }
                Button {
                    Accessible.onPressAction: clicked()
                    objectName: "faceButton"
                    visible: state.faceButtonVisible
                    Layout.preferredWidth: 48
                    Layout.preferredHeight: 48
                    Accessible.name: Strings.biometricLogin
                    onClicked: state.biometricLogin()
                    Keys.onReturnPressed: state.biometricLogin()
                    background: Rectangle {
                        radius: 11
                        color: page.primary
                        border.width: parent.activeFocus ? 2 : 0
                        border.color: "#263238"
                    }
                    contentItem: Item {
                        Image {
                            objectName: "faceButtonImage"
                            anchors.centerIn: parent
                            width: 32
                            height: 32
                            source: "qrc:/assets/images/icon_face.png"
                            sourceSize.width: 64
                            sourceSize.height: 64
                            Accessible.ignored: true
                        }
                    }
                }
            }

            RowLayout {
                Layout.alignment: Qt.AlignHCenter
                Label {
                    text: Strings.loginHaveAccount
                }
                Button {
                    Accessible.onPressAction: clicked()
                    objectName: "signUpLink"
                    flat: true
                    text: " " + Strings.signUp
                    Material.foreground: page.primary
                    Accessible.name: Strings.signUp
                    onClicked: state.signUp()
                }
            }

            // The way back alone: the question of the line above ("Don't
            // have an account?") does not lead back. Spelled as the text
            // reads, not in the style's capitals.
            RowLayout {
                visible: page.hasPageBelow
                Layout.alignment: Qt.AlignHCenter
                Button {
                    Accessible.onPressAction: clicked()
                    objectName: "backLink"
                    flat: true
                    font.capitalization: Font.MixedCase
                    text: Strings.buttonTextNameBack
                    Material.foreground: page.primary
                    Accessible.name: Strings.buttonTextNameBack
                    onClicked: Navigator.back()
                }
            }
        }
    }

    RoundButton {
        Accessible.onPressAction: clicked()
        objectName: "backButton"
        visible: page.hasPageBelow
        // At the leading edge: the anchors follow the mirroring in Arabic.
        anchors.left: parent.left
        anchors.leftMargin: 10
        y: 10
        // Mirrored by its glyph, not by a flip: a flipped button is reported off screen.
        text: page.LayoutMirroring.enabled ? "arrow_forward" : "arrow_back"
        font.family: "Material Icons"
        // The style's capitals would break the icon font's ligature.
        font.capitalization: Font.MixedCase
        font.pixelSize: 22
        Material.background: Qt.rgba(1, 1, 1, 0.3)
        Material.foreground: page.primary
        Accessible.name: Strings.buttonTextNameBack
        onClicked: Navigator.back()
    }
}
