#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// The modules of a QR code for a text, as libqrencode lays them out: a square
// of `size` by `size` modules, dark or light, without the quiet zone. A text
// that cannot be encoded (empty, or too long for the largest symbol) gives an
// empty matrix and says why, so a page can show a message instead of a code
// that no wallet would read.
class QrCodeMatrix
{
public:
    QrCodeMatrix() = default;

    // Error correction M: a code shown on a screen is rarely damaged, and M
    // keeps the symbol small enough for a phone camera at arm's length.
    static QrCodeMatrix encode(const QString &text);

    bool isEmpty() const { return m_size == 0; }
    int size() const { return m_size; }
    // 1 to 40; 0 when empty.
    int version() const { return m_version; }
    // Outside the symbol reads as light, as the quiet zone around it is.
    bool isDark(int column, int row) const;
    int darkCount() const;
    QString error() const { return m_error; }

private:
    int m_size = 0;
    int m_version = 0;
    QList<bool> m_dark;
    QString m_error;
};
