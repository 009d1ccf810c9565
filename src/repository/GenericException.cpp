/*
 * Prefixes the wrapped description and keeps a UTF-8 copy for what().
 */
#include "GenericException.h"

using namespace Qt::StringLiterals;

GenericException::GenericException(const QString &wrappedDescription)
    : m_description(u"Exception: "_s + wrappedDescription)
    , m_utf8(m_description.toUtf8())
{
}
