#include "RecordedRequest.h"

namespace {

// Whether the text opens more than `limit` arrays and objects inside each
// other. Counted on the bytes, before any parse: a value nested that deep is
// refused before the JSON library builds it, since copying or comparing it
// recurses once per level.
bool nestedBeyond(const QByteArray &text, int limit)
{
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : text) {
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit)
                return true;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return false;
}

const QPair<QByteArray, QByteArray> *findHeader(const QList<QPair<QByteArray, QByteArray>> &headers,
                                                QByteArrayView name)
{
    for (const auto &header : headers) {
        if (name.compare(header.first, Qt::CaseInsensitive) == 0)
            return &header;
    }
    return nullptr;
}

} // namespace

QByteArray RecordedRequest::header(QByteArrayView name) const
{
    const auto *found = findHeader(headers, name);
    return found ? found->second : QByteArray();
}

bool RecordedRequest::hasHeader(QByteArrayView name) const
{
    return findHeader(headers, name) != nullptr;
}

nlohmann::ordered_json RecordedRequest::json() const
{
    if (nestedBeyond(body, maxJsonDepth))
        return nlohmann::ordered_json(nlohmann::ordered_json::value_t::discarded);
    return nlohmann::ordered_json::parse(body.constBegin(), body.constEnd(), nullptr, false);
}
