#pragma once

#include "models/BookingHistoryModel.h"
#include "repository/Result.h"

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QString>
#include <QStringList>
#include <optional>

// The passenger's e-ticket of one booking: an A4 PDF drawn with QPdfWriter
// and QPainter, in the app's language at the time: left to right with
// English labels, or right to left with Arabic ones, amounts with their
// currency and figures in the language's digits. A booking's own values
// (places, stands, company) run in the direction of their script whatever
// the page's. Building needs the two page fonts and the operator logo, loaded once
// per process; when one cannot be loaded the build fails with a text the
// passenger can be shown, and a later build tries again.
class TicketInvoice
{
public:
    struct Resources
    {
        QString regularFont;
        QString boldFont;
        QString logo;
    };

    // The files the page is drawn with: Noto Sans (with Noto Sans Arabic
    // for Arabic) and the app's bus logo.
    static Resources defaultResources();
    // Tests point these elsewhere; what was loaded from the old ones is
    // dropped.
    static void setResources(const Resources &resources);
    // Loads whatever is not loaded yet: regular font, bold font, logo.
    // Fails with ApiResponseException naming what could not be loaded.
    static void initPdfResources();
    static bool resourcesLoaded();

    // The PDF bytes, or the failure (ApiResponseException) to show.
    static Result<QByteArray> generatePdf(const BookingHistoryModel &booking);

    // The document's title: "e-Ticket " and the booking id.
    static QString documentTitle(const BookingHistoryModel &booking);
    // Qt's text engine shapes Arabic itself; a text is drawn in logical
    // order with its own direction, so nothing is reversed here.
    static QString fixArabic(const std::optional<QString> &text);
    static bool hasArabic(const QString &text);
    // "N/A" when missing; "dd-MM-yyyy" (with " hh:mm AP") of an ISO date or
    // date-time; anything else as received.
    static QString formatDate(const std::optional<QString> &text);
    static QString formatDateTime(const std::optional<QString> &text);
    // The status line: REFUNDED, CANCELLED, PAID, or the payment status in
    // capitals ("UNKNOWN" when missing), with its colour.
    static QString statusText(const BookingHistoryModel &booking);
    static QColor statusColor(const BookingHistoryModel &booking);
    // "A1 (VIP), A2 (VIP)", else the booking's seat numbers, else "N/A", in the
    // ticket's digits and list commas.
    static QString seatsText(const BookingHistoryModel &booking);
    // The bus's facilities, however the service separated them, as a list
    // of the ticket's language.
    static QString facilitiesText(const BookingHistoryModel &booking);
    // The passenger's mobile number in the ticket's digits.
    static QString mobileText(const BookingHistoryModel &booking);

    // The ticket's words for a screen reader, in the order it reads them:
    // the page's own labels in the app's language, each with the value the
    // page prints for it (the same formatting), from the booking the page
    // is drawn from. The first line names the ticket.
    static QStringList readableLines(const BookingHistoryModel &booking);

    // The app name printed at the top of the ticket.
    static QString appDisplayName();
};
