#include "RecordedRequest.h"

namespace {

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
    return nlohmann::ordered_json::parse(body.constBegin(), body.constEnd(), nullptr, false);
}
