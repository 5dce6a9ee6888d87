#include "sim/CAIGraph.h"

void CAIGraph::DrawDebug(GView* view) {}
