/*
 * Keeps the page's picked seat labels in order of picking, with pickedSeatsChanged emitted only
 * when the list changes.
 */
#include "SeatPlanPageState.h"

#include "common/CtmStrings.h"
#include "platform/MessageHost.h"

SeatPlanPageState::SeatPlanPageState(QObject *parent)
    : QObject(parent)
    , m_noData(CtmStrings::noData())
    , m_alertTitle(CtmStrings::alert())
    , m_tooMany(CtmStrings::sorryYouCanNotBookMoreThenSixSet())
{
}

void SeatPlanPageState::toggleSeat(const QString &label)
{
    if (label.isEmpty())
        return;
    // removeOne both looks up and removes, and it runs before the limit check, so with six seats
    // picked a tap on one still drops it.
    if (m_picked.removeOne(label)) {
        emit pickedSeatsChanged();
        return;
    }
    if (m_picked.size() >= maxPicked) {
        MessageHost::SnackBar bar;
        bar.kind = MessageHost::SnackBar::Kind::Titled;
        bar.title = m_alertTitle;
        bar.message = m_tooMany;
        bar.background = Qt::white;
        bar.textColor = QColor(0xFFFF5252); // red accent
        MessageHost::instance().showSnackBar(bar);
        return;
    }
    m_picked.append(label);
    emit pickedSeatsChanged();
}
