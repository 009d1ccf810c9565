/*
 * Answers GET requests for fixed texts out of one JSON document of sample data. A table maps each
 * path to a handler: the page rows bind their page name in a lambda and share one handler, while
 * questions and reviews are named directly. The handlers keep no state; language and id come with
 * the call.
 */
#include "CompanyEndpoints.h"

#include "EndpointTable.h"
#include "SampleData.h"

using namespace Qt::StringLiterals;
using Json = nlohmann::ordered_json;

namespace {

const Json &info()
{
    return SampleData::json(u"company_info.json"_s);
}

std::string language(const EndpointCall &call)
{
    // Any language but "ar" falls back to "en", so a text needs both keys.
    return call.language() == u"ar" ? "ar" : "en";
}

} // namespace

EndpointReply CompanyEndpoints::page(const EndpointCall &call, const char *name)
{
    const Json &pages = info().value("pages", Json::object());
    // The JSON is const, where operator[] needs the key to exist, so the name is checked before
    // the lookup below.
    if (!pages.contains(name))
        return EndpointReply::failure(404, u"No such page."_s);
    EndpointReply reply = EndpointReply::success(pages[name][language(call)], QString::fromLatin1(name));
    if (std::string_view(name) == "termspage")
        reply.body["terms"] = info()["terms"][language(call)];
    return reply;
}

EndpointReply CompanyEndpoints::questions(const EndpointCall &call)
{
    return EndpointReply::success(info()["questions"][language(call)], call.text(u"Questions"_s, u"الأسئلة"_s));
}

EndpointReply CompanyEndpoints::reviews(const EndpointCall &call)
{
    const Json &all = info().value("reviews", Json::object());
    // JSON keys are std::string, so the id is converted once for both lookups.
    const std::string id = call.id.toStdString();
    return EndpointReply::success(all.contains(id) ? all[id] : Json::array(), u"Reviews of "_s + call.id);
}

const QList<Endpoint> &CompanyEndpoints::rows()
{
    static const QList<Endpoint> table = {
        {u"GET"_s, u"pages/aboutpage"_s, [](const EndpointCall &c) { return page(c, "aboutpage"); }},
        {u"GET"_s, u"pages/privacypage"_s, [](const EndpointCall &c) { return page(c, "privacypage"); }},
        {u"GET"_s, u"pages/cookepage"_s, [](const EndpointCall &c) { return page(c, "cookepage"); }},
        {u"GET"_s, u"pages/termspage"_s, [](const EndpointCall &c) { return page(c, "termspage"); }},
        {u"GET"_s, u"pages/faqpage"_s, [](const EndpointCall &c) { return page(c, "faqpage"); }},
        {u"GET"_s, u"pages/question"_s, &questions},
        {u"GET"_s, u"ratings/getall/review/"_s, &reviews},
    };
    return table;
}
