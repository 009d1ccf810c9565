import QtQuick
import "../../platform"

PlaceholderScreen {
    objectName: "offerPage"
    screenTitle: "Offers"
}
