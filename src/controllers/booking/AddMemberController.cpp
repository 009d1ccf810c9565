/*
 * Walks one form through the seats of a booking and collects the passengers in m_members.
 * initialize() sets the seat count and, for an empty list, takes the first passenger from the
 * profile; a delayed loadMembers() may then replace that list with the stored one. Each save
 * writes the form into the list and shows the next seat. The last save stores the list in the box
 * and hands the passengers back through completed() and the navigator's pop.
 */
#include "AddMemberController.h"

#include "SeatRowsModel.h"

#include "common/AppGlobals.h"
#include "common/AppLocale.h"
#include "common/CtmStrings.h"
#include "controllers/profile/ProfileController.h"
#include "models/JsonRead.h"
#include "platform/Clock.h"
#include "platform/ControllerRegistry.h"
#include "platform/DebugLog.h"
#include "platform/KeyValueBox.h"
#include "platform/MessageHost.h"
#include "platform/Navigator.h"
#include "platform/Platform.h"

#include <QDateTime>
#include <algorithm>
#include <QPointer>
#include <QScopeGuard>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

using Json = nlohmann::ordered_json;

// Null when the box cannot be opened, with the reason logged; callers test for it and carry on
// without stored passengers.
KeyValueBox *membersBox()
{
    QString error;
    KeyValueBox *box = KeyValueBox::defaultBox(&error);
    if (!box)
        debugPrint(u"Passengers: the box could not be opened: "_s + error);
    return box;
}

} // namespace

AddMemberController::AddMemberController()
{
    // The box loads its file now; the first read comes after the delay.
    membersBox();
}

void AddMemberController::onInit()
{
    loadMembers();
}

void AddMemberController::onClose()
{
    m_name.clear();
    m_mobile.clear();
    m_age.clear();
    m_ticketEmail.clear();
}

QVariantList AddMemberController::membersList() const
{
    QVariantList list;
    for (const auto &member : m_members)
        list.append(SeatRowsModel::toVariant(member.toJson()));
    return list;
}

void AddMemberController::setName(const QString &name)
{
    if (name == m_name)
        return;
    m_name = name;
    emit formChanged();
}

void AddMemberController::setMobile(const QString &mobile)
{
    if (mobile == m_mobile)
        return;
    m_mobile = mobile;
    emit formChanged();
}

void AddMemberController::setAge(const QString &age)
{
    if (age == m_age)
        return;
    m_age = age;
    emit formChanged();
}

void AddMemberController::setTicketEmail(const QString &email)
{
    if (email == m_ticketEmail)
        return;
    m_ticketEmail = email;
    emit formChanged();
}

QString AddMemberController::formHeading() const
{
    // One sentence of its own: the service's word for members is a plural
    // ("Passengers"), which read "Passengers 1 Details" when pieced together.
    return CtmStrings::keyPassengerDetailsHeading().arg(
        AppLocale::shownDigits(QString::number(m_currentIndex + 1), AppGlobals::currentLanguageCode()));
}

QString AddMemberController::buttonLabel() const
{
    // The last seat is tested first, so its label wins even where a stored passenger is being
    // edited. With 2 tickets and 1 member, index 0 offers the update and index 1 completes the
    // booking.
    if (m_currentIndex + 1 >= m_ticketCount)
        return CtmStrings::completeBooking();
    return m_currentIndex < memberCount() ? CtmStrings::updateMember() : CtmStrings::addMember();
}

void AddMemberController::setMembers(std::vector<Member> members)
{
    m_members = std::move(members);
    emit membersChanged();
    emit labelChanged();
}

void AddMemberController::setCurrentIndex(int index)
{
    if (index == m_currentIndex)
        return;
    m_currentIndex = index;
    emit currentIndexChanged();
    emit labelChanged();
}

void AddMemberController::showForm(int index)
{
    // Compared before setCurrentIndex() changes the member. nextFormShown() then goes out last,
    // when the fields hold the new seat's values.
    const bool another = index != m_currentIndex;
    setCurrentIndex(index);
    // An index past the end gives an empty Member, which blanks the name, mobile and age for a new
    // passenger.
    const Member member = index < memberCount() ? m_members[std::size_t(index)] : Member{};
    setName(member.name.value_or(QString()));
    setMobile(member.mobile.value_or(QString()));
    setAge(member.age.value_or(QString()));
    // The ticket goes to the first passenger's address for every seat.
    if (index == 0)
        setTicketEmail(member.ticketEmail.value_or(QString()));
    if (another)
        emit nextFormShown();
}

void AddMemberController::loadMembers(Done done)
{
    // Slots and callbacks run from the timer may destroy the controller, so it is checked again
    // before the final signal.
    QPointer self(this);
    QTimer::singleShot(m_loadDelayMs, this, [self, done] {
        if (!self || self->isClosed()) {
            if (done)
                done();
            return;
        }
        bool replaced = false;
        // Runs on each return below, so `done` is called even when nothing was stored. `replaced`
        // is captured by reference, and the signal carries its value at that moment.
        const auto finish = qScopeGuard([&] {
            if (self)
                emit self->loadFinished(replaced);
            if (done)
                done();
        });
        KeyValueBox *box = membersBox();
        const auto stored = box ? box->get(QString::fromLatin1(membersKey)) : std::nullopt;
        if (!stored || !stored->is_array())
            return;
        // Filled aside and handed over only when every entry was read; one unreadable entry leaves
        // the current list untouched.
        std::vector<Member> members;
        try {
            for (const auto &entry : *stored)
                members.push_back(Member::fromJson(entry));
        } catch (const Json::exception &e) {
            debugPrint(u"Passengers: the stored list cannot be read: "_s + QString::fromStdString(JsonRead::reason(e)));
            return;
        }
        self->setMembers(std::move(members));
        // Keeps the form within the seats: at index 3 with 2 tickets, min(3, max(0, 1)) shows
        // index 1.
        self->showForm(std::min(self->m_currentIndex, std::max(0, self->m_ticketCount - 1)));
        replaced = true;
        emit self->updated();
    });
}

void AddMemberController::initialize(int ticketCount)
{
    // Zero or a negative count becomes one seat, so there is always a form to complete.
    const int count = std::max(1, ticketCount);
    if (count != m_ticketCount) {
        m_ticketCount = count;
        emit ticketCountChanged();
        emit labelChanged();
    }
    // Passengers entered or loaded earlier win over the profile.
    if (!m_members.empty())
        return;
    auto profile = ControllerRegistry::instance().putIfAbsent<ProfileController>(
        [] { return std::make_shared<ProfileController>(); });
    const ProfileInfoModel &info = profile->profileInfo();
    Member member;
    member.id = info.user_id;
    member.name = info.first_name;
    member.mobile = info.login_mobile;
    member.ticketEmail = info.login_email;
    setMembers({member});
    showForm(0);
}

void AddMemberController::saveCurrentMember()
{
    // Checkout sends every passenger's name and mobile number.
    if (m_name.trimmed().isEmpty() || m_mobile.trimmed().isEmpty()) {
        MessageHost::SnackBar bar;
        bar.kind = MessageHost::SnackBar::Kind::Plain;
        bar.message = QString::fromLatin1(fillDetailsText);
        bar.durationMs = 2000;
        MessageHost::instance().showSnackBar(bar);
        return;
    }
    Member member;
    // Each save gives the passenger a new id from the clock in milliseconds, also when a stored
    // passenger is being updated.
    member.id = QString::number(Platform::clock().now().toMSecsSinceEpoch());
    member.name = m_name;
    member.mobile = m_mobile;
    member.age = m_age;
    member.ticketEmail = m_ticketEmail;
    std::vector<Member> members = m_members;
    // With two members, index 1 replaces the second and index 2 appends a third.
    if (m_currentIndex < int(members.size()))
        members[std::size_t(m_currentIndex)] = member;
    else
        members.push_back(member);
    setMembers(std::move(members));

    if (m_currentIndex + 1 < m_ticketCount) {
        showForm(m_currentIndex + 1);
        emit updated();
        return;
    }
    saveToLocalStorage();
    // The box has just received the whole list, while the booking gets only its seats: 4 stored
    // passengers and 2 tickets hand back the first 2.
    QVariantList passengers = membersList();
    passengers = passengers.mid(0, m_ticketCount);
    emit completed(passengers);
    Navigator::instance().pop(passengers);
}

void AddMemberController::saveToLocalStorage()
{
    KeyValueBox *box = membersBox();
    if (!box)
        return;
    box->put(QString::fromLatin1(membersKey), JsonRead::write(m_members));
}
