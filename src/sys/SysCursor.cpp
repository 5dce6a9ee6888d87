/*
 * Holds one cursor-request record, created on first call and shared by reference.
 */
#include "sys/SysCursor.h"

namespace sys {

CursorRequests& LastCursorRequests()
{
    static CursorRequests requests;
    return requests;
}

} // namespace sys
