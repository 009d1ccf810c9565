/*
 * Stores the prefixed reason as text and as UTF-8 for what().
 */
#include "FormatException.h"

using namespace Qt::StringLiterals;

FormatException::FormatException(const QString &what)
    : m_description(u"FormatException: "_s + what)
    , m_utf8(m_description.toUtf8())
{
}
