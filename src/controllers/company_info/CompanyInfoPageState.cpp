/*
 * Presents one information page, selected by its name, as HTML, question rows or review cards. The
 * data stays in the shared CompanyInfoController; the getters read it afresh and give empty values
 * when another page is selected or its data is not loaded. The controller's signals are passed on
 * as changed(), which tells views to read again. The page adds its own state: the company id, a
 * policy text that takes the place of the fetched one, and the expanded question.
 */
#include "CompanyInfoPageState.h"

#include "ServiceHtml.h"
#include "Utils/DateHelper.h"
#include "common/AppGlobals.h"
#include "common/AppLocale.h"
#include "controllers/company_info/CompanyInfoController.h"
#include "platform/ControllerRegistry.h"

using namespace Qt::StringLiterals;

namespace {

// Must equal the name CompanyInfoController::fetchPage gives the policy request, as requests are
// told apart by this text alone.
const auto policyRequest = u"privacy policy"_s;

QString textOf(const std::optional<QString> &value)
{
    return value.value_or(QString());
}

// A value of an entry as text: texts and numbers as written, anything else "".
QString entryText(const QVariantMap &entry, const QString &key)
{
    const QVariant value = entry.value(key);
    if (value.typeId() == QMetaType::QString)
        return value.toString();
    // A bool converts to double too, so it is ruled out by type. The number 4.5 gives "4.5"; true,
    // null, a nested map or a missing key gives "".
    if (value.canConvert<double>() && value.typeId() != QMetaType::Bool && !value.isNull()
        && value.typeId() != QMetaType::QVariantMap && value.typeId() != QMetaType::QVariantList)
        return value.toString();
    return {};
}

} // namespace

CompanyInfoPageState::CompanyInfoPageState(QObject *parent)
    : QObject(parent)
    , m_controller(ControllerRegistry::instance().put(std::make_shared<CompanyInfoController>()))
{
    auto *controller = m_controller.get();
    connect(controller, &CompanyInfoController::updated, this, &CompanyInfoPageState::changed);
    // Needed beside updated(): emptying the list for another operator sends reviewsChanged alone,
    // and the old cards would otherwise stay on screen.
    connect(controller, &CompanyInfoController::reviewsChanged, this, &CompanyInfoPageState::changed);
    // A policy reply that counts needs nothing here, since its handler has already sent updated()
    // by the time requestFinished arrives.
    connect(controller, &CompanyInfoController::requestFinished, this,
            [this](const QString &request, bool counted) {
                // Only the policy page ends its wait on a failure; the other
                // pages keep their spinner as before.
                if (counted || m_page != u"policy" || request != policyRequest)
                    return;
                emit changed();
            });
}

CompanyInfoPageState::~CompanyInfoPageState() = default;

void CompanyInfoPageState::setPage(const QString &page)
{
    if (page == m_page)
        return;
    m_page = page;
    emit pageChanged();
    emit changed();
    // Both setters end in this call, so page and company id may be set in either order. With the
    // id first, nothing is fetched until the page becomes "reviews"; with the page first, the id
    // starts the fetch.
    followCompany();
}

void CompanyInfoPageState::setCompanyId(const QString &id)
{
    if (id == m_companyId)
        return;
    m_companyId = id;
    emit companyIdChanged();
    followCompany();
}

void CompanyInfoPageState::followCompany()
{
    // The operator already held by the controller is skipped, because getReviewCTR would empty its
    // list and fetch it again. A blank id leaves the current reviews in place.
    const QString id = m_companyId.trimmed();
    if (m_page != u"reviews" || id.isEmpty() || id == m_controller->reviewCompanyId())
        return;
    m_controller->getReviewCTR(id);
}

void CompanyInfoPageState::setPolicySting(const QString &policy)
{
    if (policy == m_policySting)
        return;
    m_policySting = policy;
    emit changed();
}

// Tells whether the selected page can be drawn. A policy text handed in counts as loaded without
// waiting for the service; an unknown page name reads as not loaded.
bool CompanyInfoPageState::loaded() const
{
    const auto &c = *m_controller;
    if (m_page == u"about")
        return c.aboutLoaded();
    if (m_page == u"cookies")
        return c.cookiesLoaded();
    if (m_page == u"terms")
        return c.termsLoaded();
    if (m_page == u"policy")
        return !m_policySting.isEmpty() || c.policyLoaded();
    if (m_page == u"faq")
        return c.faqLoaded();
    if (m_page == u"questions")
        return c.questionsLoaded();
    // The reviews have no loaded flag: an empty list reads as none.
    return m_page == u"reviews";
}

// The FAQ text goes through unstyled(), the other four through styled(). Questions and reviews
// have no single text, so they give an empty string here and use their own lists.
QString CompanyInfoPageState::html() const
{
    if (!loaded())
        return {};
    const auto &c = *m_controller;
    if (m_page == u"about")
        return ServiceHtml::styled(textOf(c.about().description));
    if (m_page == u"cookies")
        return ServiceHtml::styled(textOf(c.cookies().description));
    if (m_page == u"terms")
        return ServiceHtml::styled(textOf(c.terms().description));
    // The handed-in text wins even when the fetched policy has arrived.
    if (m_page == u"policy")
        return ServiceHtml::styled(!m_policySting.isEmpty() ? m_policySting : textOf(c.policy().description));
    if (m_page == u"faq")
        return ServiceHtml::unstyled(textOf(c.faq().description));
    return {};
}

QString CompanyInfoPageState::title() const
{
    return m_page == u"faq" && loaded() ? textOf(m_controller->faq().title) : QString();
}

QString CompanyInfoPageState::subTitle() const
{
    return m_page == u"faq" && loaded() ? textOf(m_controller->faq().sub_title) : QString();
}

// Separates a missing subtitle from an empty one: subTitle() returns "" for both, while this is
// true for a subtitle that is present but empty.
bool CompanyInfoPageState::hasSubTitle() const
{
    return m_page == u"faq" && loaded() && m_controller->faq().sub_title.has_value();
}

QVariantList CompanyInfoPageState::questions() const
{
    QVariantList list;
    if (m_page != u"questions" || !loaded())
        return list;
    const auto &all = m_controller->questions();
    for (std::size_t i = 0; i < all.size(); ++i) {
        list.append(QVariantMap{{u"question"_s, textOf(all[i].question)},
                                {u"html"_s, ServiceHtml::unstyled(textOf(all[i].description))}});
    }
    return list;
}

int CompanyInfoPageState::questionCount() const
{
    return m_page == u"questions" && loaded() ? int(m_controller->questions().size()) : 0;
}

// At most one question is open. With 2 open, opening 3 replaces it, closing 1 is ignored, and
// closing 2 leaves none open.
void CompanyInfoPageState::setExpanded(int index, bool open)
{
    const std::optional<int> next = open ? std::optional<int>(index) : std::nullopt;
    // Closing a question that is not the open one changes nothing.
    if (!open && m_expandedIndex != index)
        return;
    if (next == m_expandedIndex)
        return;
    m_expandedIndex = next;
    emit expandedChanged();
}

namespace {
// A rating in the UI language's figures: "٤٫٥" in Arabic, as amounts are.
QString shownRating(const QString &rating)
{
    const QString language = AppGlobals::currentLanguageCode();
    QString shown = AppLocale::shownDigits(rating, language);
    // U+066B is the Arabic decimal separator; it replaces the full stop in Arabic alone.
    if (language == u"ar"_s)
        shown.replace(u'.', QChar(0x066B));
    return shown;
}
} // namespace

// Builds the card from the raw entry, so a missing key gives an empty text instead of failing.
// "created_at" is preferred, and "date" is used when it is absent or empty.
QVariantMap CompanyInfoPageState::reviewCard(const QVariantMap &entry)
{
    QString date = entryText(entry, u"created_at"_s);
    if (date.isEmpty())
        date = entryText(entry, u"date"_s);
    // The day the review was written, as the app writes dates; a text that
    // is no date is shown as it came.
    if (const auto when = DateHelper::parseIso(date.trimmed()))
        date = DateHelper::displayDate(when->date(), AppGlobals::currentLanguageCode());
    return {{u"name"_s, entryText(entry, u"name"_s)},
            {u"date"_s, date},
            {u"rating"_s, shownRating(entryText(entry, u"rating"_s))},
            {u"comment"_s, entryText(entry, u"comment"_s)}};
}

QVariantList CompanyInfoPageState::reviews() const
{
    QVariantList list;
    if (m_page != u"reviews")
        return list;
    // Reads the raw entries, not reviewsList(), whose records may lack the keys a card shows.
    for (const QVariant &entry : m_controller->reviewEntries())
        list.append(reviewCard(entry.toMap()));
    return list;
}

int CompanyInfoPageState::reviewCount() const
{
    return m_page == u"reviews" ? int(m_controller->reviewEntries().size()) : 0;
}

// True once the policy request has failed and there is no text to show instead; a handed-in policy
// text makes loaded() true and so hides the failure.
bool CompanyInfoPageState::failed() const
{
    // Also a failure from before this page existed: the controller is
    // shared, and its answer will not come again by itself.
    return m_page == u"policy" && !loaded() && m_controller->requestFailed(policyRequest);
}

// Asking again removes the recorded failure at once, so changed() makes views read failed() as
// false and return to waiting. A second tap during that wait stops at the guard and starts no
// second request.
void CompanyInfoPageState::retry()
{
    if (!failed())
        return;
    m_controller->companyPolicyCTR();
    emit changed();
}
