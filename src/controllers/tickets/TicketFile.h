#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// Where a booking's PDF ticket is written while it is shown or shared:
// "ticket_<booking id>.<process>.<write>.pdf" in a "tickets" folder of the app's own cache,
// the folder readable by the passenger's account only (0700) and each file
// too (0600): a ticket holds names and mobile numbers. Only letters,
// digits, "_" and "-" of the id are kept, and the final path must lie inside
// that folder, so no booking id can name a file elsewhere. The screen that
// wrote a ticket removes it when it closes (a file a write of its own, so
// one screen never removes another's); tickets a run left behind (a crash,
// a kill) are removed by the next run's first write, those of a copy of the
// app still running left alone. Shared, a ticket is offered as
// "ticket_<booking id>.pdf" (`safeName`).
class TicketFile
{
public:
    // The folder, made (0700) when missing; empty when there is no cache
    // folder or it cannot be made private.
    static QString folder();
    static QString safeName(const QString &bookingId);
    // A new path for a write of the booking's ticket; none when the path
    // would leave the folder.
    static std::optional<QString> pathFor(const QString &bookingId);
    // Writes the bytes there (0600), replacing an older file; the path, or
    // none with `error` set.
    static std::optional<QString> write(const QString &bookingId, const QByteArray &bytes, QString *error = nullptr);
    // Removes a ticket written by `write`; a path outside the folder is left alone.
    static void remove(const QString &path);
};
