/*
 * Encodes the description once, so what() returns a pointer the exception owns.
 */
#include "TransportException.h"

TransportException::TransportException(Kind kind, QString description)
    : m_kind(kind)
    , m_description(std::move(description))
    , m_utf8(m_description.toUtf8())
{
}
