import QtQuick
import QtWebEngine

// A web view that asks its page about every navigation.
WebEngineView {
    id: view
    objectName: "paypalWebView"
    property string address
    property var navigationHandler
    backgroundColor: "transparent"
    settings.javascriptEnabled: true
    Accessible.name: "PayPal"
    url: address

    onNavigationRequested: function(request) {
        const allowed = view.navigationHandler ? view.navigationHandler(request.url.toString()) : true
        if (!allowed)
            request.action = WebEngineNavigationRequest.IgnoreRequest
    }
}
