import QtQuick
import QtQuick.Controls
import BusApp.Platform

// Base of every screen: knows its navigator entry, so it can read the
// arguments of its route.
Page {
    id: appPage
    property int navEntryId: -1
    // A start screen that only stands in while the app gets ready gives way
    // to the next page at once, without the page slide.
    property bool givesWayAtOnce: false
    readonly property var routeArguments: navEntryId >= 0 ? Navigator.argumentsOf(navEntryId) : undefined
    background: Rectangle { color: "#F5F7FA" }

    // A screen reader names the page by its title: the page's own, else the
    // words its bar at the top shows (its first text that is not an icon).
    Accessible.name: title !== "" ? title : barTitle(header)
    function barTitle(item) {
        // A button's words say what it does, not what the page is.
        if (!item || !item.visible || item.clicked !== undefined)
            return ""
        const isText = typeof item.text === "string" && item.font !== undefined
                       && item.font.family !== "Material Icons"
        if (isText && item.text.trim() !== "")
            return item.text
        for (let i = 0; i < item.children.length; ++i) {
            const found = barTitle(item.children[i])
            if (found !== "")
                return found
        }
        return ""
    }

    // True while the page is the one on top of the stack (its frame says so).
    property bool pageActive: false
    // Where the keyboard goes while the page on top holds it with nothing
    // inside focused: the content the page waits for, once it has come (a
    // card that a list rebuilds hands it on to the new one). A control the
    // passenger has moved to keeps it.
    property Item initialFocusItem: null
    onPageActiveChanged: Qt.callLater(placeInitialFocus)
    onInitialFocusItemChanged: Qt.callLater(placeInitialFocus)
    // What the page put the keyboard on by itself while it had nothing
    // better (its first control); the content it waits for takes over from
    // it once it comes, as from an empty focus.
    property Item placeholderFocus: null

    // The keyboard is on the frame the stack holds the page in (or its
    // loader): the page shown has nothing focused.
    function holdsPage(item) {
        const loader = appPage.parent
        return item !== null && loader !== null && (item === loader || item === loader.parent)
    }

    function placeInitialFocus() {
        if (!appPage.pageActive || !appPage.visible)
            return
        const focused = appPage.Window.activeFocusItem
        const free = !focused || focused === appPage || focused === appPage.contentItem
                     || (focused === appPage.placeholderFocus && focused.activeFocus) || holdsPage(focused)
        if (!free)
            return
        const wanted = appPage.initialFocusItem
        if (wanted && wanted.visible) {
            appPage.placeholderFocus = null
            if (typeof wanted.focusCard === "function")
                wanted.focusCard(Qt.OtherFocusReason)
            else
                wanted.forceActiveFocus(Qt.OtherFocusReason)
            return
        }
        if (focused && focused === appPage.placeholderFocus)
            return
        // Nothing of its own yet: the first control of its content, else
        // of its bars, so that Tab, Enter and Space work without a click.
        const first = TabOrder.firstControl(appPage.contentItem)
                      || (appPage.header ? TabOrder.firstControl(appPage.header) : null)
                      || (appPage.footer ? TabOrder.firstControl(appPage.footer) : null)
        if (!first)
            return
        appPage.placeholderFocus = first
        first.forceActiveFocus(Qt.OtherFocusReason)
    }
    Connections {
        target: appPage.Window.window
        enabled: appPage.pageActive
        function onActiveFocusItemChanged() { Qt.callLater(appPage.placeInitialFocus) }
    }

    // Tab follows the page from top to bottom: its bar, its content, then
    // the bar at its foot (the page makes its content item last).
    Component.onCompleted: {
        if (header)
            TabOrder.placeBefore(header, contentItem)
        if (footer)
            TabOrder.placeAfter(footer, contentItem)
    }
}
