import QtQuick
import "../../platform"

PlaceholderScreen {
    objectName: "policyPage"
    screenTitle: "Privacy Policy"
    property bool isShowAppBar: false
    property string policySting
    showAppBar: !isShowAppBar
}
