import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import BusApp.Platform
import BusApp.Texts
import "../../platform"

// The Flutterwave form: currency (from a sheet), name, e-mail and phone.
AppPage {
    id: page
    objectName: "flutterWaveRePayment"
    required property QtObject state

    header: PaymentAppBar {
        title: "FlutterWave"
        onBackRequested: Navigator.back()
    }

    Popup {
        id: currencySheet
        objectName: "currencySheet"
        modal: true
        x: 0
        y: page.height - height
        width: page.width
        height: 250
        padding: 0
        onOpened: currencyList.forceActiveFocus()
        background: Rectangle { color: "white" }
        ListView {
            id: currencyList
            anchors.fill: parent
            clip: true
            model: page.state.currencies
            keyNavigationEnabled: true
            delegate: ItemDelegate {
                required property string modelData
                required property int index
                objectName: "currency_" + modelData
                width: ListView.view.width
                text: modelData
                Accessible.name: modelData
                Accessible.onPressAction: clicked()
                highlighted: ListView.isCurrentItem && currencyList.activeFocus
                Keys.onReturnPressed: clicked()
                Keys.onEnterPressed: clicked()
                onClicked: {
                    page.state.handleCurrencyTap(modelData)
                    currencySheet.close()
                    name.forceActiveFocus()
                }
                MenuSeparator { anchors.bottom: parent.bottom; width: parent.width; padding: 0 }
            }
        }
    }

    Flickable {
        anchors.fill: parent
        contentHeight: form.implicitHeight + 32
        ColumnLayout {
            id: form
            x: 16
            y: 16
            width: page.width - 32
            spacing: 8

            TextField {
                id: currency
                objectName: "currencyField"
                Layout.fillWidth: true
                readOnly: true
                placeholderText: Strings.currency
                Accessible.name: Strings.currency
                text: page.state.selectedCurrency
                onPressed: currencySheet.open()
                Keys.onReturnPressed: currencySheet.open()
                Keys.onSpacePressed: currencySheet.open()
            }
            Label { objectName: "currencyError"; visible: text.length > 0; text: page.state.currencyError; color: "#D32F2F" }
            TextField {
                id: name
                objectName: "nameField"
                Layout.fillWidth: true
                placeholderText: Strings.name
                Accessible.name: Strings.name
                onAccepted: email.forceActiveFocus()
            }
            Label { objectName: "nameError"; visible: text.length > 0; text: page.state.nameError; color: "#D32F2F" }
            TextField {
                id: email
                objectName: "emailField"
                Layout.fillWidth: true
                placeholderText: Strings.email
                Accessible.name: Strings.email
                inputMethodHints: Qt.ImhEmailCharactersOnly
                onAccepted: phone.forceActiveFocus()
            }
            Label { objectName: "emailError"; visible: text.length > 0; text: page.state.emailError; color: "#D32F2F" }
            TextField {
                id: phone
                objectName: "phoneField"
                Layout.fillWidth: true
                placeholderText: Strings.phoneNumber
                Accessible.name: Strings.phoneNumber
                inputMethodHints: Qt.ImhDialableCharactersOnly
                onAccepted: payButton.clicked()
            }
            Label { objectName: "phoneError"; visible: text.length > 0; text: page.state.phoneError; color: "#D32F2F" }
            Button {
                Accessible.onPressAction: clicked()
                id: payButton
                objectName: "flutterWavePayButton"
                Layout.fillWidth: true
                highlighted: true
                text: Strings.makePayment.trim()
                Accessible.name: text
                onClicked: page.state.submit(name.text, email.text, phone.text)
            }
        }
    }
}
