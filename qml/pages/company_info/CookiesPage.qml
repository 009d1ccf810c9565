import QtQuick
import "../../platform"

PlaceholderScreen {
    objectName: "cookiesPage"
    screenTitle: "Cookies"
}
