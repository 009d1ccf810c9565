import QtQuick
import QtQuick.Controls
import BusApp.Platform

// Mirrors the C++ navigation stack: pages in a StackView, dialogs and
// bottom sheets as popups above it.
StackView {
    id: stack
    required property Item overlayParent
    property var frames: ({})
    property var overlays: ({})
    // Sheets a page was pushed over (a notification tapped on a payment's
    // sheet), by the id of the page they were open on: hidden, not closed,
    // and shown again once that page is on top again.
    property var setAside: ({})

    function frameProps(id, source, properties) {
        return { entryId: id, pageSource: source, pageProperties: properties || {} }
    }
    function remember(id, item) {
        const copy = frames
        copy[id] = item
        frames = copy
    }

    function setAsideSheets() {
        const below = stack.currentItem ? stack.currentItem.entryId : -1
        const copy = setAside
        for (const key in overlays) {
            const popup = overlays[key]
            if (!popup || !popup.visible || popup.setAside === undefined)
                continue
            popup.setAside = true
            popup.close()
            copy[key] = below
        }
        setAside = copy
    }
    function bringBackSheets(pageId) {
        const copy = setAside
        for (const key in copy) {
            if (copy[key] !== pageId)
                continue
            delete copy[key]
            const popup = overlays[key]
            if (!popup)
                continue
            popup.setAside = false
            popup.open()
        }
        setAside = copy
    }

    Component {
        id: frameComponent
        PageFrame {}
    }

    Connections {
        target: Navigator
        function onPagePushed(id, source, properties) {
            stack.setAsideSheets()
            stack.remember(id, stack.push(frameComponent, stack.frameProps(id, source, properties)))
        }
        function onPagesPopped(newTopId) {
            const target = stack.frames[newTopId]
            if (target)
                stack.pop(target)
            else
                // Emptied: gone at once, so the navigator can let go of what
                // the screens held right after, with no binding left to read it.
                stack.clear(StackView.Immediate)
            stack.bringBackSheets(newTopId)
        }
        function onPagesReplaced(fromId, id, source, properties) {
            const target = fromId === -1 ? null : (stack.frames[fromId] || null)
            const props = stack.frameProps(id, source, properties)
            const top = stack.currentItem
            const atOnce = top && top.page && top.page.givesWayAtOnce === true
            const item = target === null && stack.depth === 0
                ? stack.push(frameComponent, props, StackView.Immediate)
                : stack.replace(target, frameComponent, props, atOnce ? StackView.Immediate : StackView.ReplaceTransition)
            stack.remember(id, item)
        }
        function onOverlayOpened(id, kind, source, properties) {
            const component = Qt.createComponent(source)
            if (component.status !== Component.Ready) {
                console.error("Cannot open " + source + ": " + component.errorString())
                return
            }
            const popup = component.createObject(stack.overlayParent,
                                                 Object.assign({ entryId: id }, properties || {}))
            const copy = stack.overlays
            copy[id] = popup
            stack.overlays = copy
            popup.open()
        }
        function onOverlayClosed(id) {
            const popup = stack.overlays[id]
            if (!popup)
                return
            const copy = stack.overlays
            delete copy[id]
            stack.overlays = copy
            const aside = stack.setAside
            delete aside[id]
            stack.setAside = aside
            // destroy() takes effect on the next pass of the event loop; the
            // navigator lets go of what the screen retained a while after
            // being told, so the popup's bindings never see those objects vanish.
            // (An attached Component.destruction connected from here never fires.)
            const release = function () {
                popup.destroy()
                Navigator.screenDestroyed(id)
            }
            // A popup that closed itself (a tap outside) has no closing left to wait for.
            if (!popup.visible) {
                release()
                return
            }
            popup.closed.connect(release)
            popup.close()
        }
    }
}
