import QtQuick
import "../../platform"

PlaceholderScreen {
    objectName: "loginPage"
    screenTitle: "Login"
    property bool backFlag: true
}
