#pragma once
#include <string>
#include <vector>

#include "gfx2d/CMode.h"
#include "gfx2d/CPlane.h"
#include "gfx2d/CPlaneMessageBox.h"

namespace testsupport {

// The message boxes standing in a tree of screens (the plane, its siblings and everything below
// them), in the order they are drawn.
inline void CollectBoxes(CPlane* plane, std::vector<CPlaneMessageBox*>& out)
{
    for (CPlane* p = plane; p; p = p->nextSibling) {
        if (p->typeId == PLANE_MM_MESSAGEBOX_SMALL || p->typeId == PLANE_MM_MESSAGEBOX_BIG)
            out.push_back(static_cast<CPlaneMessageBox*>(p));
        CollectBoxes(p->firstChild, out);
    }
}
inline std::vector<CPlaneMessageBox*> BoxesIn(CPlane* plane)
{
    std::vector<CPlaneMessageBox*> boxes;
    CollectBoxes(plane, boxes);
    return boxes;
}

// Their texts, one a line.
inline std::string BoxTexts(CPlane* plane)
{
    std::string texts;
    for (const CPlaneMessageBox* box : BoxesIn(plane)) texts += box->text + "\n";
    return texts;
}

} // namespace testsupport
