#pragma once

#include "models/ProfileInfoModel.h"
#include "platform/Controller.h"

#include <QString>
#include <QUrl>
#include <functional>

// The support channels (phone line, mailbox, the contact form's inquiry).
// Registered by the support screen; it stays registered after the screen
// closes, so a later support screen finds the same one.
class SupportController : public Controller
{
    Q_OBJECT
    Q_PROPERTY(QString supportPhoneNumber READ supportPhoneNumber CONSTANT)
    Q_PROPERTY(QString shownSupportPhoneNumber READ shownSupportPhoneNumber CONSTANT)
    Q_PROPERTY(QString supportEmailAddress READ supportEmailAddress CONSTANT)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(QString errorStatus READ errorStatus NOTIFY errorStatusChanged)
    Q_PROPERTY(bool isSending READ isSending NOTIFY isSendingChanged)
public:
    // How an inquiry ended.
    enum class InquiryOutcome {
        Accepted, // the service took it
        Refused,  // the service answered, but not with "success"
        Failed,   // no reply, or one that could not be read
    };
    using InquiryDone = std::function<void(InquiryOutcome outcome, const QString &message)>;

    static constexpr auto defaultPhoneNumber = "1234567890";

    explicit SupportController(QObject *parent = nullptr);

    // The deployment's "support_phone", else 1234567890.
    QString supportPhoneNumber() const;
    // The same as the passenger reads it: Arabic-Indic digits in the Arabic
    // UI. Dialled and copied as supportPhoneNumber().
    QString shownSupportPhoneNumber() const;
    // The deployment's "support_mail"; "" when it names none.
    QString supportEmailAddress() const;

    bool isLoading() const { return m_isLoading; }
    void setIsLoading(bool loading);
    const QString &errorStatus() const { return m_errorStatus; }
    void setErrorStatus(const QString &status);
    bool isSending() const { return m_isSending; }

    // "tel:" and the number; "mailto:" with the fixed subject and greeting.
    QUrl callAddress() const;
    QUrl mailAddress() const;
    // Open the dialer or the mail app; where none is set up, the number or
    // the address goes on the clipboard and a snack bar shows it; an "Error"
    // snack bar when one is set up but does not start.
    Q_INVOKABLE void makeCall();
    Q_INVOKABLE void sendEmail();

    // Sends the inquiry (the texts as given) and shows its outcome: "Success"
    // when accepted, "Error" with the service's message (or a fixed plea)
    // when refused, "Error" with the connection text when it failed. One at
    // a time: a call while one is under way sends nothing and returns false.
    bool sendMessageToSupport(const QString &mobile, const QString &subject, const QString &message,
                              const QString &name, const QString &email, InquiryDone done = {});

    // The signed-in passenger's profile for the contact form: an empty
    // record until fetched. A refused fetch keeps the record held and sets
    // errorStatus; one that got no readable reply keeps it too. `done` runs
    // once the fetch has ended either way.
    const ProfileInfoModel &profileInfo() const { return m_profile; }
    void profileInfoCTR(std::function<void()> done = {});

    static constexpr auto refusedMessage = "Something went wrong, please try again later.";

signals:
    void isLoadingChanged();
    void errorStatusChanged();
    void isSendingChanged();

private:
    void setIsSending(bool sending);

    bool m_isLoading = false;
    QString m_errorStatus;
    bool m_isSending = false;
    ProfileInfoModel m_profile;
};
