/*
 * Keeps the link between a control and its scene node matching on both sides, and saves the flags
 * word byte by byte.
 */
#include "world/CControl.h"

#include <cstring>

#include "world/GNode.h"

CControl::~CControl()
{
    // Another control may have taken the node over, and its link must stay.
    if (node && node->controller == this) node->SetController(nullptr);
    node = nullptr;
}

int CControl::Attach(GNode* target)
{
    // A control drives one node: the node it drove before lets go of it.
    if (node && node != target && node->controller == this) node->SetController(nullptr);
    node = target;
    if (node) node->SetController(this);
    return 1;
}

void CControl::SaveState(uint8_t** cursor) const
{
    uint8_t* p = *cursor;
    // Lowest byte first, whatever the machine's order: 0x102 is stored as 02 01 00 00.
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(flags >> (8 * i));
    *cursor = p + 4;
}

void CControl::LoadState(const uint8_t** cursor)
{
    const uint8_t* p = *cursor;
    flags = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
            static_cast<uint32_t>(p[3]) << 24;
    *cursor = p + 4;
}
