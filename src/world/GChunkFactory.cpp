/*
 * Turns a type number into a new object through one constant table that pairs types with creating
 * functions. Create and Knows both search it with Find, so they agree on which types exist, and a
 * new class needs just one more row. Nothing here keeps the created object; it passes to the
 * caller.
 */
#include "world/GChunkFactory.h"

#include "world/GCheckpoint.h"
#include "world/GMarkers.h"
#include "world/GObject.h"
#include "world/GOccluders.h"
#include "world/GTriggerZone.h"
#include "world/light/GBeamLight.h"
#include "world/light/GFlareLights.h"
#include "world/light/GLamp.h"
#include "world/light/GLightSource.h"
#include "world/fx/GEffect.h"
#include "world/fx/GPlacedEmitter.h"
#include "world/fx/GShockRing.h"
#include "world/fx/GTrail.h"
#include "world/mesh/GMesh.h"

namespace chunkfactory {
namespace {

// Gives the classes creators of one signature, so that their addresses fit in the table. T must be
// constructible from a context pointer and convert to GObject.
template <typename T>
GObject* Make(GWorldContext* app)
{
    return new T(app);
}

struct Maker {
    int type;
    GObject* (*make)(GWorldContext*);
};

// Row order has no effect as long as no type appears twice; with a repeat, the first row would
// win.
constexpr Maker kMakers[] = {
    {kObjBase, Make<GObject>},
    {kObjMesh, Make<GMesh>},
    {kObjDataMarker, Make<GDataMarker>},
    {kObjFireObject, Make<GFireObject>},
    {kObjSpareObject24, Make<GSpareObject24>},
    {kObjSpareObject26, Make<GSpareObject26>},
    {kObjCheckpoint, Make<GCheckpoint>},
    {kObjBoxVolume, Make<GBoxVolume>},
    {kObjSoundMarker, Make<GSoundMarker>},
    {kObjQuadOccluder, Make<GQuadOccluder>},
    {kObjBoxOccluder, Make<GBoxOccluder>},
    {kObjTriggerZone, Make<GTriggerZone>},
    {kObjLamp, Make<GLamp>},
    {kObjLightSource, Make<GLightSource>},
    {kObjBeamLight, Make<GBeamLight>},
    {kObjFlashLight, Make<GFlashLight>},
    {kObjFadingLight, Make<GFadingLight>},
    {kObjPointLight, Make<GPointLight>},
    {kObjBillboardLight, Make<GBillboardLight>},
    {kObjPlacedEmitter, Make<GPlacedEmitter>},
    {kObjShockRing, Make<GShockRing>},
    {kObjTrail, Make<GTrail>},
    {kObjRibbon, Make<GRibbon>},
    {kObjFlag, Make<GFlag>},
};

const Maker* Find(int type)
{
    for (const Maker& m : kMakers)
        if (m.type == type) return &m;
    return nullptr;
}

} // namespace

GObject* Create(int type, GWorldContext* app)
{
    const Maker* m = Find(type);
    return m ? m->make(app) : nullptr;
}

bool Knows(int type) { return Find(type) != nullptr; }

} // namespace chunkfactory
