import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import BusApp.Platform
import BusApp.Screens
import BusApp.Texts
import "../../platform"
import "../authentication"

// The profile's names, mobile number, address and city, and its photo.
// The e-mail is shown and cannot be changed; the zip code goes back as it came.
AppPage {
    id: page
    objectName: "editProfileScreen"
    background: Rectangle { color: "white" }
    property QtObject controller
    property string firstName
    property string lastName
    property string email
    property string mobile
    property string address
    property string city
    property string zipCode
    property bool submitted: false

    EditProfileScreenState {
        id: pageState
        controller: page.controller
        zipCode: page.zipCode
    }

    // Filled once from what the profile page handed over, never again.
    Component.onCompleted: {
        firstNameField.text = page.firstName
        lastNameField.text = page.lastName
        emailField.text = page.email
        mobileField.text = page.mobile
        addressField.text = page.address
        cityField.text = page.city
    }

    function save() {
        page.submitted = true
        pageState.save(firstNameField.text, lastNameField.text, mobileField.text, addressField.text, cityField.text,
                       page.navEntryId)
    }

    header: ToolBar {
        Material.background: Material.primary
        Material.foreground: "white"
        RowLayout {
            anchors.fill: parent
            ToolButton {
                objectName: "editProfileBackButton"
                // Mirrored by its glyph, not by a flip: a flipped button is reported off screen.
                text: page.LayoutMirroring.enabled ? "arrow_forward" : "arrow_back"
                font.family: "Material Icons"
                font.capitalization: Font.MixedCase
                font.pixelSize: 24
                Accessible.name: Strings.keyBack
                Accessible.onPressAction: clicked()
                onClicked: Navigator.back()
            }
            Label {
                Layout.fillWidth: true
                text: Strings.keyUpdateProfile
                color: "white"
                font.pixelSize: 20
                elide: Text.ElideRight
            }
        }
    }

    Flickable {
        id: scroller
        anchors.fill: parent
        contentHeight: form.implicitHeight + 48
        clip: true
        ScrollIndicator.vertical: ScrollIndicator {}

        ColumnLayout {
            id: form
            x: 20
            y: 24
            width: scroller.width - 40
            spacing: 14

            Item {
                Layout.alignment: Qt.AlignHCenter
                Layout.preferredWidth: 128
                Layout.preferredHeight: 128
                Rectangle {
                    anchors.fill: parent
                    radius: width / 2
                    color: "white"
                    border.color: "#1F000000"
                    RoundPhoto {
                        objectName: "editProfilePhoto"
                        anchors.fill: parent
                        anchors.margins: 4
                        source: pageState.photo
                    }
                }
                RoundButton {
                    objectName: "changePhotoButton"
                    anchors.right: parent.right
                    anchors.bottom: parent.bottom
                    width: 40
                    height: 40
                    contentItem: Label {
                        text: "photo_camera"
                        font.family: "Material Icons"
                        font.pixelSize: 20
                        color: "white"
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        Accessible.ignored: true
                    }
                    Material.background: page.Material.primary
                    Material.foreground: "white"
                    Accessible.name: Strings.keyGallery + " / " + Strings.keyCamera
                    Accessible.onPressAction: clicked()
                    onClicked: pageState.showImagePickerOptions()
                }
            }

            AccountTextField {
                id: firstNameField
                inputName: "editFirstNameInput"
                label: Strings.regFirstName
                hint: Strings.enterYFirstName
                rule: "firstName"
                submitted: page.submitted
                onAccepted: lastNameField.input.forceActiveFocus()
            }
            AccountTextField {
                id: lastNameField
                inputName: "editLastNameInput"
                label: Strings.regLastName
                hint: Strings.enterYLastName
                rule: "lastName"
                submitted: page.submitted
                onAccepted: mobileField.input.forceActiveFocus()
            }
            AccountTextField {
                id: emailField
                inputName: "editEmailInput"
                label: Strings.regEmail
                locked: true
            }
            AccountTextField {
                id: mobileField
                inputName: "editMobileInput"
                label: Strings.regMobile
                hint: Strings.enterYMobileNumber
                rule: "mobile"
                hints: Qt.ImhDialableCharactersOnly
                submitted: page.submitted
                onAccepted: addressField.input.forceActiveFocus()
            }
            AccountTextField {
                id: addressField
                inputName: "editAddressInput"
                label: Strings.regAddress
                hint: Strings.enterAddress
                rule: "address"
                submitted: page.submitted
                onAccepted: cityField.input.forceActiveFocus()
            }
            AccountTextField {
                id: cityField
                inputName: "editCityInput"
                label: Strings.regCity
                hint: Strings.enterCity
                rule: "city"
                submitted: page.submitted
                onAccepted: page.save()
            }

            Button {
                Accessible.onPressAction: clicked()
                id: updateProfileButtonControl
                objectName: "updateProfileButton"
                contentItem: Label {
                    text: updateProfileButtonControl.text
                    font: updateProfileButtonControl.font
                    color: "white"
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    elide: Text.ElideRight
                }
                Layout.fillWidth: true
                Layout.topMargin: 8
                Layout.preferredHeight: 50
                text: Strings.keyUpdateProfile
                font.bold: true
                enabled: !pageState.busy
                highlighted: true
                Accessible.name: text
                onClicked: page.save()
            }
        }
    }
}
