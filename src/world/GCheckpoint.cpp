#include "world/GCheckpoint.h"

#include "world/GNode.h"

GCheckpoint::GCheckpoint(const GCheckpoint& other)
    : GObject(other), worldMatrix(other.worldMatrix), inverseWorld(other.inverseWorld), kind(other.kind),
      group(other.group), x(other.x), y(other.y)
{
}

void GCheckpoint::SetWorldMatrix(const Matrix34& m)
{
    worldMatrix = m;
    inverseWorld.Invert(m);
    x = m.t.x;
    y = m.t.y;
}
