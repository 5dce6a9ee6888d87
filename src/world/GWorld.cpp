#include "world/GWorld.h"

#include <algorithm>

void GWorld::SortViews()
{
    std::stable_sort(m_views.begin(), m_views.end(),
                     [](const std::unique_ptr<GView>& a, const std::unique_ptr<GView>& b) {
                         return a->GetPriority() < b->GetPriority();
                     });
}
