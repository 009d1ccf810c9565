#pragma once

#include <QString>
#include <QStringList>

class QQuickWindow;

// Finds English left in the Arabic UI.
//
// A text fails when, after e-mail addresses, web addresses and the allowed
// proper names are taken out, it has no Arabic letter and still two or more
// Latin words of three letters or more ("Try again", "Seat Information").
// One Latin word passes (a code, a brand, "PDF", "VIP"); so do numbers,
// dates, times, amounts and booking ids. Icon glyphs (texts in the icon
// font) are not texts.
//
// check() reads every shown Text, Label, field placeholder and control text
// in the window (pages, sheets and dialogs alike), and every accessible name
// and description of the accessibility tree, and reports one line per
// failing text with the item that shows it.
namespace LatinTextCheck {

// The proper names of the sample service's data that may show in Latin
// letters in any language: the deployment's name, its operators, places as
// booking records keep them, the sample passenger's own entries, payment
// brands, and other passengers' reviews as they wrote them.
QStringList allowedNames();

bool isLatinSentence(const QString &text, const QStringList &allowed = allowedNames());

QStringList check(QQuickWindow *window, const QStringList &allowed = allowedNames());

} // namespace LatinTextCheck
