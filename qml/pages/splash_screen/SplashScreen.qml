import QtQuick
import QtQuick.Controls
import BusApp.Screens
import "../../platform"

// The start screen: the logo fading in on white, while the state decides
// where to go. It shows no text and takes no input.
AppPage {
    id: splash
    objectName: "splashScreen"
    background: Rectangle { color: "white" }
    givesWayAtOnce: true

    SplashScreenState {
        id: state
    }

    Image {
        id: logo
        objectName: "appLogo"
        anchors.centerIn: parent
        width: 150
        height: 150
        source: "qrc:/assets/images/bus_drawer.png"
        fillMode: Image.PreserveAspectFit
        opacity: 0
        NumberAnimation on opacity {
            from: 0
            to: 1
            duration: 1500
            easing.type: Easing.InQuad
        }
    }

    Component.onCompleted: state.start()
    Component.onDestruction: state.active = false
    StackView.onRemoved: state.active = false
}
