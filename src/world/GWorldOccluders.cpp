#include "world/GWorld.h"

// Until occluders are gathered, a view hides nothing behind them.
int GWorld::GatherOccluders(GView* view)
{
    context.activeOccluderCount = 0;
    return 0;
}
