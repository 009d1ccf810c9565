#pragma once

#include <QString>
#include <QStringList>

class QQuickWindow;

// What a screen reader and a keyboard user meet on the screen shown now.
//
// check() walks the accessibility tree of the window (pages, drawers,
// sheets and dialogs alike, hidden items left out) and reports, one line
// each, every
// - interactive item (button, list entry, tab, check box, text field) with
//   no name, or named by an icon glyph ("swap_vert");
// - icon glyph shown as text to the screen reader (a label in the icon
//   font that is not `Accessible.ignored`);
// - button or list entry whose press action does nothing (no
//   `Accessible.onPressAction`) or that the keyboard cannot reach (no Tab
//   focus);
// - button or list entry drawn in the window but reported outside it (a
//   control mirrored by a flipping transform).
// An empty list means the screen passes.
//
// To add a screen to the walk: open it as a passenger would (in both
// languages), wait until it has settled, then
//     QStringList problems = AccessibilityWalk::check(window);
//     QVERIFY2(problems.isEmpty(), qPrintable(problems.join('\n')));
// (see tests/accessibility/tst_screen_accessibility.cpp).
namespace AccessibilityWalk {

// Turns accessibility on, so that every control built so far publishes its
// role; check() calls it itself. Under Xvfb there is no screen reader, so
// controls are named only by what the screens give `Accessible.name`.
void activate();

QStringList check(QQuickWindow *window);
// check() without the press action and Tab checks: names, glyphs, and
// where controls are reported.
QStringList checkNamesAndPlaces(QQuickWindow *window);

// A name that is an icon font ligature rather than words.
bool isGlyphName(const QString &name);

} // namespace AccessibilityWalk
