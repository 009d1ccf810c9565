#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// Where a booking's PDF ticket is written before it is shared or shown:
// "ticket_<booking id>.pdf" in the app's temporary folder. Only letters,
// digits, "_" and "-" of the id are kept, and the final path must lie inside
// that folder, so no booking id can name a file elsewhere.
class TicketFile
{
public:
    static QString temporaryFolder();
    static QString safeName(const QString &bookingId);
    // None when the path would leave the temporary folder.
    static std::optional<QString> pathFor(const QString &bookingId);
    // Writes the bytes there, replacing an older file; the path, or none
    // with `error` set.
    static std::optional<QString> write(const QString &bookingId, const QByteArray &bytes, QString *error = nullptr);
};
