/*
 * Works out the password digests a first half asked for, into the same record, and can run both
 * halves in turn on one thread.
 */
#include "PasswordWork.h"

#include "AccountStore.h"

void PasswordWork::run()
{
    if (checkedPassword)
        matched = AccountStore::passwordMatches(checkedDigest, *checkedPassword);
    if (newPassword)
        newDigest = AccountStore::newPasswordDigest(*newPassword);
}

EndpointReply PasswordWork::answerNow(Begin begin, const EndpointCall &call)
{
    Start start = begin(call);
    if (start.reply)
        return *start.reply;
    start.work.run();
    return start.finish(call, start.work);
}
