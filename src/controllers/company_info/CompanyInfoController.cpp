/*
 * Fetches the operator's information pages, questions and reviews and publishes them through
 * change signals. Replies go through handleReply, apart from outdated review answers, which are
 * dropped before it. It sorts out lost connections, unreadable bodies and replies that do not
 * count, and then runs the handler that fills the fields. Handlers report a wrong shape by
 * throwing, so failures are shown and recorded in one place. Whatever the result, handleReply ends
 * in finishRequest, which keeps the set of failed names that requestFailed reads.
 */
#include "CompanyInfoController.h"

#include "common/ApiResponseException.h"
#include "common/CtmAlertDialog.h"
#include "common/RestApiStatus.h"
#include "controllers/booking/SeatRowsModel.h"
#include "models/JsonRead.h"
#include "platform/DebugLog.h"
#include "platform/DeploymentSettings.h"
#include "repository/Repository.h"

using namespace Qt::StringLiterals;

namespace {

using Json = nlohmann::ordered_json;

const Json &companyMember(const Json &object, const char *key)
{
    return JsonRead::firstNonNull(object, {key});
}

// "status" "success", "response" the number 200 (not the text "200") and a
// "data" that is not null.
bool counts(const Json &reply)
{
    // is_number() has to be tested before get<double>(), which throws on a text. The comparison is
    // made in doubles, so 200 and 200.0 both pass.
    const Json &response = companyMember(reply, "response");
    return companyMember(reply, "status") == "success" && response.is_number() && response.get<double>() == 200.0
        && !companyMember(reply, "data").is_null();
}

// The pointer to member lets one helper serve all the loaded flags. The signal goes out on the
// first rise alone and after the flag is set, so a slot that reads the property sees true.
void setFlag(CompanyInfoController *self, bool &flag, void (CompanyInfoController::*changed)())
{
    if (flag)
        return;
    flag = true;
    emit(self->*changed)();
}

} // namespace

CompanyInfoController::CompanyInfoController(QObject *parent)
    : Controller(parent)
    , m_reviewCompanyId(defaultReviewCompanyId())
{
}

QString CompanyInfoController::defaultReviewCompanyId()
{
    return DeploymentSettings::instance().value(u"review_company_id"_s).trimmed();
}

void CompanyInfoController::onInit()
{
    companyAboutUsCTR();
    companyPolicyCTR();
    companyCookiesCTR();
    companyTermsCTR();
    companyFAQCTR();
    companyQuestionsCTR();
    getReviewCTR();
}

void CompanyInfoController::showFailure(const QString &message)
{
    CtmAlertDialog::apiServerErrorAlertDialog(CtmAlertDialog::serverErrorTitle(), message);
}

void CompanyInfoController::handleReply(const QString &request, const HttpResult &result, const Handler &handle)
{
    if (!result) {
        debugPrint(u"[API] "_s + request + u" failed: "_s + result.errorDescription());
        showFailure(RestApiStatus::friendlyError(result.error()));
        finishRequest(request, false);
        return;
    }
    Json reply;
    try {
        reply = RestApiStatus::decodeBody(*result, request);
    } catch (const ApiResponseException &e) {
        showFailure(e.message());
        finishRequest(request, false);
        return;
    }
    // No message is shown, yet the request is recorded as failed, so requestFailed answers true
    // for it and a waiting page can tell that the answer has come.
    if (!counts(reply)) {
        debugPrint(u"[API] "_s + request + u": the reply does not count"_s);
        finishRequest(request, false);
        return;
    }
    // counts() has made sure that "data" exists; on a non-const object, operator[] would otherwise
    // insert a null. Handlers throw from here, and the text of the exception becomes the message
    // shown.
    try {
        handle(reply, reply["data"]);
    } catch (const std::exception &e) {
        debugPrint(u"[API] "_s + request + u": "_s + QString::fromStdString(JsonRead::reason(e)));
        showFailure(QString::fromStdString(JsonRead::reason(e)));
        finishRequest(request, false);
        return;
    }
    finishRequest(request, true);
}

// The set is changed before the signal goes out, so a slot that calls requestFailed gets the new
// answer. A later success removes the name again.
void CompanyInfoController::finishRequest(const QString &request, bool counted)
{
    if (counted)
        m_failedRequests.remove(request);
    else
        m_failedRequests.insert(request);
    emit requestFinished(request, counted);
}

void CompanyInfoController::fetchPage(Page page)
{
    using Operation = void (*)(QObject *, Repository::Callback);
    // Indexed by int(page), so the rows must stay in the order of the Page enum: Page::Cookies is
    // 2 and picks the third row. The names also identify the requests in requestFinished and
    // requestFailed, so changing one here breaks whoever compares against it.
    static const struct
    {
        Operation operation;
        const char16_t *name;
    } rows[] = {
        {&Repository::companyAboutUs, u"about page"},
        {&Repository::companyPrivacyPolicy, u"privacy policy"},
        {&Repository::companyCookies, u"cookies page"},
        {&Repository::companyTermsAndCondition, u"terms page"},
        {&Repository::companyFAQ, u"FAQ page"},
    };
    const auto &row = rows[int(page)];
    const QString name = QString::fromUtf16(row.name);
    // Forgetting the old failure as the request starts puts a page that asks again back to
    // waiting; the name returns only if the new answer fails too.
    m_failedRequests.remove(name);
    row.operation(this, [this, page, name](HttpResult result) {
        handleReply(name, result, [this, page](const Json &reply, const Json &data) {
            applyPage(page, data);
            if (page != Page::Terms) {
                return;
            }
            // By now applyPage has stored the terms record and sent termsChanged. A missing or
            // null "terms" leaves m_termsText alone and still counts as loaded; a value of another
            // type throws, so the record stays while the loaded flag is not raised.
            const Json &terms = companyMember(reply, "terms");
            if (!terms.is_null()) {
                if (!terms.is_string())
                    JsonRead::fail("\"terms\" must be a text, not " + JsonRead::kindName(terms));
                m_termsText = QString::fromStdString(terms.get<std::string>());
                emit termsTextChanged();
            }
            setFlag(this, m_termsLoaded, &CompanyInfoController::termsLoadedChanged);
            emit updated();
        });
    });
}

void CompanyInfoController::applyPage(Page page, const Json &data)
{
    if (!data.is_object())
        JsonRead::fail("\"data\" must be an object, not " + JsonRead::kindName(data));
    // Parsed into a local first, so a record that fromJson rejects leaves the page's field as it
    // was. In the cases below the field is set before its flag rises, so a screen that reacts to
    // the flag finds the text in place.
    CompanyInfoModel record = CompanyInfoModel::fromJson(data);
    switch (page) {
    case Page::About:
        m_about = std::move(record);
        emit aboutChanged();
        setFlag(this, m_aboutLoaded, &CompanyInfoController::aboutLoadedChanged);
        break;
    case Page::Policy:
        m_policy = std::move(record);
        emit policyChanged();
        setFlag(this, m_policyLoaded, &CompanyInfoController::policyLoadedChanged);
        break;
    case Page::Cookies:
        m_cookies = std::move(record);
        emit cookiesChanged();
        setFlag(this, m_cookiesLoaded, &CompanyInfoController::cookiesLoadedChanged);
        break;
    case Page::Terms:
        // Its flag waits for the top-level "terms" text.
        m_terms = std::move(record);
        emit termsChanged();
        // Skips the updated() below; fetchPage sends it once the terms text is stored as well.
        return;
    case Page::Faq:
        m_faq = std::move(record);
        emit faqChanged();
        setFlag(this, m_faqLoaded, &CompanyInfoController::faqLoadedChanged);
        break;
    }
    emit updated();
}

void CompanyInfoController::companyAboutUsCTR() { fetchPage(Page::About); }
void CompanyInfoController::companyPolicyCTR() { fetchPage(Page::Policy); }
void CompanyInfoController::companyCookiesCTR() { fetchPage(Page::Cookies); }
void CompanyInfoController::companyTermsCTR() { fetchPage(Page::Terms); }
void CompanyInfoController::companyFAQCTR() { fetchPage(Page::Faq); }

void CompanyInfoController::companyQuestionsCTR()
{
    Repository::companyQuestion(this, [this](HttpResult result) {
        handleReply(u"questions"_s, result, [this](const Json &, const Json &data) {
            if (!data.is_array())
                JsonRead::fail("\"data\" must be a list, not " + JsonRead::kindName(data));
            for (std::size_t i = 0; i < data.size(); ++i) {
                // Rethrown with the position, so the message tells which entry was bad. If the
                // third of three entries is malformed, the text starts with "data"[2], the first
                // two questions stay in the list, and the loaded flag is not raised.
                try {
                    m_questions.push_back(CompanyInfoModel::fromJson(data[i]));
                } catch (const Json::type_error &e) {
                    JsonRead::fail("\"data\"[" + std::to_string(i) + "]: " + JsonRead::reason(e));
                }
                emit questionsChanged();
            }
            setFlag(this, m_questionsLoaded, &CompanyInfoController::questionsLoadedChanged);
            emit updated();
        });
    });
}

void CompanyInfoController::getReviewCTR()
{
    getReviewCTR(m_reviewCompanyId);
}

void CompanyInfoController::getReviewCTR(const QString &companyId)
{
    // Ids are compared and stored trimmed, so " 12 " and "12" mean the same operator; a blank id
    // falls back to the current one.
    const QString id = companyId.trimmed().isEmpty() ? m_reviewCompanyId : companyId.trimmed();
    if (id != m_reviewCompanyId) {
        m_reviewCompanyId = id;
        emit reviewCompanyIdChanged();
    }
    // Emptied before the request starts, so the former operator's reviews are not shown under the
    // new id while the answer is awaited.
    if (!m_reviews.empty()) {
        m_reviews.clear();
        m_reviewEntries.clear();
        emit reviewsChanged();
    }
    // With no id passed and none configured there is nothing to ask for: the list stays empty and
    // requestFinished is not sent.
    if (id.isEmpty())
        return;
    // Numbers the calls so that the latest one wins. If call 1 is still open when call 2 starts,
    // m_reviewSeq is 2, and the answer to call 1 is dropped without a message or requestFinished,
    // even if it arrives last.
    const quint64 call = ++m_reviewSeq;
    Repository::getReviewRep(id, this, [this, call](HttpResult result) {
        if (call != m_reviewSeq)
            return;
        handleReply(u"reviews"_s, result, [this](const Json &, const Json &data) {
            if (!data.is_array())
                JsonRead::fail("\"data\" must be a list, not " + JsonRead::kindName(data));
            for (std::size_t i = 0; i < data.size(); ++i) {
                // fromJson runs first, so an entry it rejects reaches neither list. Both lists
                // grow in step, which keeps reviewCount() in line with reviewEntries().
                try {
                    m_reviews.push_back(CountryModel::fromJson(data[i]));
                    m_reviewEntries.append(SeatRowsModel::toVariant(data[i]));
                } catch (const Json::type_error &e) {
                    JsonRead::fail("\"data\"[" + std::to_string(i) + "]: " + JsonRead::reason(e));
                }
                emit reviewsChanged();
            }
            emit updated();
        });
    });
}

// Converts the records anew on each call, so the result is a snapshot that does not follow later
// changes.
QVariantList CompanyInfoController::questionsList() const
{
    QVariantList list;
    list.reserve(qsizetype(m_questions.size()));
    for (const auto &q : m_questions)
        list.append(q.toVariantMap());
    return list;
}

QVariantList CompanyInfoController::reviewsList() const
{
    QVariantList list;
    list.reserve(qsizetype(m_reviews.size()));
    for (const auto &r : m_reviews)
        list.append(SeatRowsModel::toVariant(r.toJson()));
    return list;
}
