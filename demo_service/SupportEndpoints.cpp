/*
 * Checks a contact form sent as URL-encoded fields and files it in a process-wide map from service
 * origin to inquiries. The one endpoint row leads to createInquiry, which stops at the first check
 * that fails and stores nothing then. The map outlives any single service, so a list stays until
 * forget is called for its origin.
 */
#include "SupportEndpoints.h"

#include <QUrlQuery>

using namespace Qt::StringLiterals;
using json = nlohmann::ordered_json;

namespace {

QMap<QString, QList<SupportEndpoints::Inquiry>> &store()
{
    static QMap<QString, QList<SupportEndpoints::Inquiry>> inquiries;
    return inquiries;
}

QMap<QString, QString> formFields(const RecordedRequest &request)
{
    QMap<QString, QString> fields;
    QByteArray body = request.body;
    // In form encoding a plus stands for a space. It is replaced before percent-decoding, so that
    // a real plus, sent as %2B, survives.
    body.replace('+', ' ');
    for (const auto &[key, value] : QUrlQuery(QString::fromUtf8(body)).queryItems(QUrl::FullyDecoded))
        fields.insert(key, value);
    return fields;
}

EndpointReply refusal(int response, const QString &message)
{
    return {response, {{"status", "fail"}, {"response", response}, {"message", message.toStdString()}}};
}

EndpointReply createInquiry(const EndpointCall &call)
{
    if (!call.request.header("Content-Type").startsWith("application/x-www-form-urlencoded"))
        return EndpointReply::failure(415, u"Form fields expected."_s);
    const auto fields = formFields(call.request);
    for (const char *name : {"name", "mobile", "email", "subject", "message"}) {
        // Blank text counts as missing, and the first such field in this order is the one
        // reported.
        if (fields.value(QString::fromLatin1(name)).trimmed().isEmpty())
            return refusal(422, call.text(u"The %1 field is required."_s, u"الحقل %1 مطلوب."_s)
                                    .arg(QString::fromLatin1(name)));
    }
    if (!fields.value(u"email"_s).contains(u'@'))
        return refusal(422, call.text(u"The email must be a valid email address."_s,
                                      u"يجب أن يكون البريد الإلكتروني صالحاً."_s));
    auto &kept = store()[call.origin];
    SupportEndpoints::Inquiry inquiry;
    // Ids count from 1 per origin: with two inquiries kept, the next gets 3. After forget they
    // start at 1 again.
    inquiry.id = int(kept.size()) + 1;
    for (const char *name : {"name", "mobile", "email", "subject", "message"})
        inquiry.fields.insert(QString::fromLatin1(name), fields.value(QString::fromLatin1(name)));
    kept << inquiry;
    return {200,
            {{"status", "success"},
             {"response", 200},
             {"message", call.text(u"Thank you, we will contact you soon"_s, u"شكراً لك، سنتواصل معك قريباً"_s)
                             .toStdString()},
             {"data", {{"inquiry_id", inquiry.id}}}}};
}

} // namespace

const QList<Endpoint> &SupportEndpoints::rows()
{
    static const QList<Endpoint> table = {
        {u"POST"_s, u"inquiries/create"_s, &createInquiry},
    };
    return table;
}

QList<SupportEndpoints::Inquiry> SupportEndpoints::inquiries(const QString &origin)
{
    return store().value(origin);
}

void SupportEndpoints::forget(const QString &origin)
{
    store().remove(origin);
}
