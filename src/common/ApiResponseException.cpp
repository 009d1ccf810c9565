/*
 * Stores the message twice, converting m_utf8 from the already initialised m_message, so what()
 * can return a lasting pointer.
 */
#include "ApiResponseException.h"

ApiResponseException::ApiResponseException(QString message)
    : m_message(std::move(message))
    , m_utf8(m_message.toUtf8())
{
}
