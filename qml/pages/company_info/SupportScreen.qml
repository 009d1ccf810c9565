import QtQuick
import "../../platform"

PlaceholderScreen {
    objectName: "supportScreen"
    screenTitle: "Support"
}
