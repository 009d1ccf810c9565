#include "QrCodeMatrix.h"

#include <qrencode.h>

#include <algorithm>
#include <cerrno>
#include <memory>

using namespace Qt::StringLiterals;

QrCodeMatrix QrCodeMatrix::encode(const QString &text)
{
    QrCodeMatrix matrix;
    if (text.isEmpty()) {
        matrix.m_error = u"nothing to encode"_s;
        return matrix;
    }
    const QByteArray bytes = text.toUtf8();
    // 8-bit mode keeps the text byte for byte: a wallet link mixes cases and
    // symbols that the alphanumeric mode would not carry.
    errno = 0;
    const std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeData(int(bytes.size()), reinterpret_cast<const unsigned char *>(bytes.constData()), 0,
                          QR_ECLEVEL_M),
        &QRcode_free);
    if (!code) {
        matrix.m_error = errno == ERANGE ? u"text too long for a QR code"_s : u"the QR code could not be made"_s;
        return matrix;
    }
    matrix.m_size = code->width;
    matrix.m_version = code->version;
    const qsizetype count = qsizetype(code->width) * code->width;
    matrix.m_dark.resize(count);
    // The lowest bit of each byte is the module's colour; the rest say which
    // part of the symbol it belongs to.
    for (qsizetype i = 0; i < count; ++i)
        matrix.m_dark[i] = (code->data[i] & 1) != 0;
    return matrix;
}

bool QrCodeMatrix::isDark(int column, int row) const
{
    if (column < 0 || row < 0 || column >= m_size || row >= m_size)
        return false;
    return m_dark.at(qsizetype(row) * m_size + column);
}

int QrCodeMatrix::darkCount() const
{
    return int(std::count(m_dark.cbegin(), m_dark.cend(), true));
}
