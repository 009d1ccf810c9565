/*
 * Ties the passenger-entry screen to the AddMemberController shared through the registry.
 */
#include "AddMemberScreenState.h"

#include "AddMemberController.h"

#include "platform/ControllerRegistry.h"
#include "platform/FrameScheduler.h"

AddMemberScreenState::AddMemberScreenState(QObject *parent)
    : QObject(parent)
    , m_controller(ControllerRegistry::instance().putIfAbsent<AddMemberController>(
          [] { return std::make_shared<AddMemberController>(); }))
{
}

AddMemberScreenState::~AddMemberScreenState() = default;

QObject *AddMemberScreenState::controllerObject() const
{
    return m_controller.get();
}

void AddMemberScreenState::firstFrame()
{
    // The callback holds its own shared_ptr, so the controller stays alive for it even if this
    // object has gone.
    FrameScheduler::afterNextFrame(m_controller.get(), [controller = m_controller] { controller->loadMembers(); });
}
