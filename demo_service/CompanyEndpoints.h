#pragma once

#include "EndpointCall.h"
#include "EndpointReply.h"

#include <QList>

struct Endpoint;

// The operator's information pages, FAQ questions and reviews, from
// data/company_info.json in the request's language: "pages/<name>" answers
// one page object ("pages/termspage" also a top-level "terms" text),
// "pages/question" the list of questions, and "ratings/getall/review/<id>"
// the reviews of that operator (an empty list for one without any).
class CompanyEndpoints
{
public:
    static const QList<Endpoint> &rows();

    static EndpointReply page(const EndpointCall &call, const char *name);
    static EndpointReply questions(const EndpointCall &call);
    static EndpointReply reviews(const EndpointCall &call);
};
