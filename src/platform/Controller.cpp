/*
 * Guards each lifecycle hook with a flag set before the hook runs, so repeated or nested calls do
 * nothing.
 */
#include "Controller.h"

void Controller::runInit()
{
    if (m_initialised)
        return;
    m_initialised = true;
    onInit();
}

void Controller::runClose()
{
    if (m_closed)
        return;
    m_closed = true;
    onClose();
    // Emitted last, so listeners find onClose() already finished.
    emit closedChanged();
}
