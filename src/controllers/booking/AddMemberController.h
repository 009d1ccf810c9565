#pragma once

#include "models/Member.h"
#include "platform/Controller.h"

#include <QString>
#include <QVariantList>
#include <functional>
#include <vector>

// The passenger entry of a booking: one form per seat, the list kept on the
// device under "booking_members" in the default box so it is offered again
// next time, and handed back to the booking controller when it is complete.
//
// The form steps through the seats: saving a form keeps it and moves to the
// next seat's form (the stored passenger there, or a fresh one for "Add
// Member"); saving the last seat's form stores the whole list and closes the
// screen with exactly ticketCount passengers (the first ones when more are
// stored). Nothing is stored or returned before that, so leaving with the
// system back changes nothing.
class AddMemberController : public Controller
{
    Q_OBJECT
    Q_PROPERTY(QVariantList members READ membersList NOTIFY membersChanged)
    Q_PROPERTY(int memberCount READ memberCount NOTIFY membersChanged)
    Q_PROPERTY(int ticketCount READ ticketCount NOTIFY ticketCountChanged)
    Q_PROPERTY(int currentIndex READ currentIndex NOTIFY currentIndexChanged)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY formChanged)
    Q_PROPERTY(QString mobile READ mobile WRITE setMobile NOTIFY formChanged)
    Q_PROPERTY(QString age READ age WRITE setAge NOTIFY formChanged)
    Q_PROPERTY(QString ticketEmail READ ticketEmail WRITE setTicketEmail NOTIFY formChanged)
    Q_PROPERTY(QString formHeading READ formHeading NOTIFY currentIndexChanged)
    Q_PROPERTY(QString buttonLabel READ buttonLabel NOTIFY labelChanged)
public:
    using Done = std::function<void()>;

    static constexpr auto membersKey = "booking_members";
    static constexpr auto fillDetailsText = "Please fill member details";
    static constexpr int defaultLoadDelayMs = 500;

    AddMemberController();

    const std::vector<Member> &members() const { return m_members; }
    QVariantList membersList() const;
    int memberCount() const { return int(m_members.size()); }
    int ticketCount() const { return m_ticketCount; }
    int currentIndex() const { return m_currentIndex; }
    const QString &name() const { return m_name; }
    void setName(const QString &name);
    const QString &mobile() const { return m_mobile; }
    void setMobile(const QString &mobile);
    const QString &age() const { return m_age; }
    void setAge(const QString &age);
    const QString &ticketEmail() const { return m_ticketEmail; }
    void setTicketEmail(const QString &email);
    QString formHeading() const;
    QString buttonLabel() const;

    // How long a load waits before it reads the box (tests shorten it).
    void setLoadDelayMs(int ms) { m_loadDelayMs = ms; }

    // After the delay, replaces the list with the stored one when
    // "booking_members" holds a list of readable passengers; otherwise the
    // list stays as it is. `done` runs when it has looked.
    void loadMembers(Done done = {});
    Q_INVOKABLE void reload() { loadMembers(); }
    // The screen's count of passengers; with no passenger yet, the signed-in
    // passenger's profile gives the first one.
    Q_INVOKABLE void initialize(int ticketCount);
    // The button: keeps the form, then moves on or completes.
    Q_INVOKABLE void saveCurrentMember();
    // Writes the whole list under "booking_members" (not awaited).
    void saveToLocalStorage();

signals:
    void membersChanged();
    void ticketCountChanged();
    void currentIndexChanged();
    void formChanged();
    void labelChanged();
    void updated();
    // Another seat's form is up, its fields already filled in.
    void nextFormShown();
    // The list was loaded from the box (true) or nothing usable was stored.
    void loadFinished(bool replaced);
    // The entry is complete: the passengers handed back.
    void completed(const QVariantList &passengers);

protected:
    void onInit() override;
    void onClose() override;

private:
    void setMembers(std::vector<Member> members);
    void showForm(int index);
    void setCurrentIndex(int index);

    std::vector<Member> m_members;
    int m_ticketCount = 1;
    int m_currentIndex = 0;
    QString m_name;
    QString m_mobile;
    QString m_age;
    QString m_ticketEmail;
    int m_loadDelayMs = defaultLoadDelayMs;
};
