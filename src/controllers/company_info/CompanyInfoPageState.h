#pragma once

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <memory>
#include <optional>

class CompanyInfoController;

// What one of the operator's information screens shows, read from the
// registered CompanyInfoController (registering one when there is none, which
// starts its requests). The page names which text it shows:
//   "about", "cookies", "terms", "policy": one HTML text in the page style;
//   "faq": the FAQ page's title, subtitle and text as written;
//   "questions": the FAQ questions, at most one of them open;
//   "reviews": the operator's review entries as the service gave them.
// The policy page shows a trip's own policy (policySting) at once; without
// one it waits for the operator's, and a failed request ends in `failed`
// with retry() rather than a spinner that never stops.
class CompanyInfoPageState : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString page READ page WRITE setPage NOTIFY pageChanged)
    Q_PROPERTY(QString policySting READ policySting WRITE setPolicySting NOTIFY changed)
    Q_PROPERTY(bool loaded READ loaded NOTIFY changed)
    Q_PROPERTY(bool failed READ failed NOTIFY changed)
    Q_PROPERTY(QString html READ html NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString subTitle READ subTitle NOTIFY changed)
    Q_PROPERTY(bool hasSubTitle READ hasSubTitle NOTIFY changed)
    // [{question, html}] in the service's order.
    Q_PROPERTY(QVariantList questions READ questions NOTIFY changed)
    Q_PROPERTY(int questionCount READ questionCount NOTIFY changed)
    // -1 when every question is closed. Apart from the list, so that opening
    // one keeps the cards (and the keyboard's place on them).
    Q_PROPERTY(int expandedIndex READ expandedIndex NOTIFY expandedChanged)
    // [{name, date, rating, comment}], each as the entry gives it ("" when absent).
    Q_PROPERTY(QVariantList reviews READ reviews NOTIFY changed)
    Q_PROPERTY(int reviewCount READ reviewCount NOTIFY changed)
    // The operator the reviews page shows; empty keeps the controller's.
    Q_PROPERTY(QString companyId READ companyId WRITE setCompanyId NOTIFY companyIdChanged)

public:
    explicit CompanyInfoPageState(QObject *parent = nullptr);
    ~CompanyInfoPageState() override;

    QString page() const { return m_page; }
    void setPage(const QString &page);
    QString policySting() const { return m_policySting; }
    void setPolicySting(const QString &policy);
    QString companyId() const { return m_companyId; }
    void setCompanyId(const QString &id);

    bool loaded() const;
    bool failed() const;
    QString html() const;
    QString title() const;
    QString subTitle() const;
    bool hasSubTitle() const;
    QVariantList questions() const;
    int questionCount() const;
    int expandedIndex() const { return m_expandedIndex.value_or(-1); }
    QVariantList reviews() const;
    int reviewCount() const;

    // Opening a question closes the one that was open; closing it leaves all closed.
    Q_INVOKABLE void setExpanded(int index, bool open);
    // The policy page after a failed request: asks for the operator's policy again.
    Q_INVOKABLE void retry();

    // One review entry for the card: the name, the date ("created_at", else
    // "date"), the rating and the comment, each a text as given.
    static QVariantMap reviewCard(const QVariantMap &entry);

private:
    void followCompany();

signals:
    void pageChanged();
    void companyIdChanged();
    void changed();
    void expandedChanged();

private:
    std::shared_ptr<CompanyInfoController> m_controller;
    QString m_page;
    QString m_policySting;
    QString m_companyId;
    std::optional<int> m_expandedIndex;
};
