#pragma once

#include "models/CompanyInfoModel.h"
#include "models/CountryModel.h"
#include "platform/Controller.h"
#include "repository/HttpClient.h"

#include <QSet>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <functional>
#include <nlohmann/json.hpp>
#include <vector>

// The operator's information texts (about, privacy policy, cookies, terms,
// the FAQ page and its questions) and the reviews of the operator shown.
// Being registered is what fetches them: onInit starts all seven requests at
// once without waiting for any. Screens watch the loaded flags and show a
// spinner until theirs is set; a flag only ever goes from false to true.
//
// A reply counts only when "status" is "success", "response" is the number
// 200 and "data" is there and not null; one that does not count changes
// nothing and says nothing. A reply of the wrong shape, an unreadable body or
// a lost connection shows the "Server Error :" snack bar; whatever it set
// before failing stays, and its flag stays false.
class CompanyInfoController : public Controller
{
    Q_OBJECT
    Q_PROPERTY(QVariantMap about READ aboutMap NOTIFY aboutChanged)
    Q_PROPERTY(QVariantMap policy READ policyMap NOTIFY policyChanged)
    Q_PROPERTY(QVariantMap terms READ termsMap NOTIFY termsChanged)
    Q_PROPERTY(QVariantMap cookies READ cookiesMap NOTIFY cookiesChanged)
    Q_PROPERTY(QVariantMap faq READ faqMap NOTIFY faqChanged)
    Q_PROPERTY(QVariantList questions READ questionsList NOTIFY questionsChanged)
    Q_PROPERTY(int questionCount READ questionCount NOTIFY questionsChanged)
    Q_PROPERTY(bool aboutLoaded READ aboutLoaded NOTIFY aboutLoadedChanged)
    Q_PROPERTY(bool policyLoaded READ policyLoaded NOTIFY policyLoadedChanged)
    Q_PROPERTY(bool cookiesLoaded READ cookiesLoaded NOTIFY cookiesLoadedChanged)
    Q_PROPERTY(bool termsLoaded READ termsLoaded NOTIFY termsLoadedChanged)
    Q_PROPERTY(bool faqLoaded READ faqLoaded NOTIFY faqLoadedChanged)
    Q_PROPERTY(bool questionsLoaded READ questionsLoaded NOTIFY questionsLoadedChanged)
    Q_PROPERTY(QVariantList reviews READ reviewsList NOTIFY reviewsChanged)
    Q_PROPERTY(int reviewCount READ reviewCount NOTIFY reviewsChanged)
    Q_PROPERTY(QString reviewCompanyId READ reviewCompanyId NOTIFY reviewCompanyIdChanged)
    Q_PROPERTY(QString termsText READ termsText NOTIFY termsTextChanged)

public:
    using Json = nlohmann::ordered_json;

    static constexpr auto serverErrorTitle = "Server Error :";

    explicit CompanyInfoController(QObject *parent = nullptr);

    // The operator whose reviews the first fetch asks for: the deployment's
    // own operator (setting "review_company_id").
    static QString defaultReviewCompanyId();

    // Each starts its request and returns at once.
    Q_INVOKABLE void companyAboutUsCTR();
    Q_INVOKABLE void companyPolicyCTR();
    Q_INVOKABLE void companyCookiesCTR();
    Q_INVOKABLE void companyTermsCTR();
    Q_INVOKABLE void companyFAQCTR();
    Q_INVOKABLE void companyQuestionsCTR();
    // The reviews of reviewCompanyId.
    Q_INVOKABLE void getReviewCTR();
    // The reviews of another operator: the list is emptied and fetched
    // again for that one; a late answer about the operator shown before is
    // dropped. An empty id keeps the current operator.
    Q_INVOKABLE void getReviewCTR(const QString &companyId);

    const CompanyInfoModel &about() const { return m_about; }
    const CompanyInfoModel &policy() const { return m_policy; }
    const CompanyInfoModel &terms() const { return m_terms; }
    const CompanyInfoModel &cookies() const { return m_cookies; }
    const CompanyInfoModel &faq() const { return m_faq; }
    const std::vector<CompanyInfoModel> &questions() const { return m_questions; }
    const std::vector<CountryModel> &reviews() const { return m_reviews; }
    QVariantMap aboutMap() const { return m_about.toVariantMap(); }
    QVariantMap policyMap() const { return m_policy.toVariantMap(); }
    QVariantMap termsMap() const { return m_terms.toVariantMap(); }
    QVariantMap cookiesMap() const { return m_cookies.toVariantMap(); }
    QVariantMap faqMap() const { return m_faq.toVariantMap(); }
    QVariantList questionsList() const;
    int questionCount() const { return int(m_questions.size()); }
    QVariantList reviewsList() const;
    // The review entries as the service gave them (every key kept), for the
    // reviews page; reviewsList() holds only the country record's keys.
    const QVariantList &reviewEntries() const { return m_reviewEntries; }
    int reviewCount() const { return int(m_reviews.size()); }
    const QString &reviewCompanyId() const { return m_reviewCompanyId; }

    bool aboutLoaded() const { return m_aboutLoaded; }
    bool policyLoaded() const { return m_policyLoaded; }
    bool cookiesLoaded() const { return m_cookiesLoaded; }
    bool termsLoaded() const { return m_termsLoaded; }
    bool faqLoaded() const { return m_faqLoaded; }
    bool questionsLoaded() const { return m_questionsLoaded; }
    const QString &termsText() const { return m_termsText; }
    // The last answer to `request` (a name as requestFinished gives it)
    // failed and no new request for it is under way: a page opened later
    // shows the failure at once instead of waiting.
    bool requestFailed(const QString &request) const { return m_failedRequests.contains(request); }

    // Components that follow the controller as a whole rebuild on updated().
    void update() { emit updated(); }

signals:
    void updated();
    void aboutChanged();
    void policyChanged();
    void termsChanged();
    void cookiesChanged();
    void faqChanged();
    void questionsChanged();
    void aboutLoadedChanged();
    void policyLoadedChanged();
    void cookiesLoadedChanged();
    void termsLoadedChanged();
    void faqLoadedChanged();
    void questionsLoadedChanged();
    void reviewsChanged();
    void reviewCompanyIdChanged();
    void termsTextChanged();
    // One of the seven replies (or its failure) has been handled.
    void requestFinished(const QString &request, bool counted);

protected:
    void onInit() override;

private:
    enum class Page { About, Policy, Cookies, Terms, Faq };

    using Handler = std::function<void(const Json &reply, const Json &data)>;
    // Runs `handle` on the "data" of a reply that counts; reports a reply of
    // the wrong shape (handle throws nlohmann's type_error) as a failure.
    void handleReply(const QString &request, const HttpResult &result, const Handler &handle);
    void fetchPage(Page page);
    void applyPage(Page page, const Json &data);
    static void showFailure(const QString &message);
    void finishRequest(const QString &request, bool counted);

    QSet<QString> m_failedRequests;
    CompanyInfoModel m_about;
    CompanyInfoModel m_policy;
    CompanyInfoModel m_terms;
    CompanyInfoModel m_cookies;
    CompanyInfoModel m_faq;
    std::vector<CompanyInfoModel> m_questions;
    bool m_aboutLoaded = false;
    bool m_policyLoaded = false;
    bool m_cookiesLoaded = false;
    bool m_termsLoaded = false;
    bool m_faqLoaded = false;
    bool m_questionsLoaded = false;
    std::vector<CountryModel> m_reviews;
    QVariantList m_reviewEntries;
    QString m_reviewCompanyId;
    quint64 m_reviewSeq = 0;
    QString m_termsText;
};
