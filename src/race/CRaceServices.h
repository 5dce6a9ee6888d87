#pragma once
#include <vector>

class CCar;
class CDriverDatabase;
class CLevelDesc;
class CRecordBuffer;
class CRigidBodyWorld;
class GameParams;
class GroundMaterialStore;
struct GCheckpointGroups;

// What the race's widgets reach of the application: the cars of the race in player order, the
// checkpoint groups, the driver database, the game parameters, the level's description, the
// ground materials and the simulation world. The
// application shell implements it; a widget finds it on its owner.
class CRaceServices {
public:
    virtual std::vector<CCar*>& RaceCars() = 0;
    virtual GCheckpointGroups& Checkpoints() = 0;
    virtual CDriverDatabase& Drivers() = 0;
    virtual GameParams& Params() = 0;
    virtual CLevelDesc& Level() = 0;
    virtual GroundMaterialStore& GroundMaterials() = 0;
    // The simulation world the race fills, steps and empties.
    virtual CRigidBodyWorld& Bodies() = 0;
    // The record stream the race's sampled controls go to.
    virtual CRecordBuffer& Record() = 0;
    // Loads the pixmap archives of the game's data files afresh; 1 when every one loaded.
    virtual int LoadWads() = 0;
    // The renderer, the shadows, the weather and the tyre tracks read their settings from the
    // configuration again (undoing what a graph optimiser pass switched off).
    virtual void ReadRenderSettings() {}
    // The factor the level's detail is scaled by (the graphics options set it from rend/quality).
    virtual void SetQualityFactor(float factor) {}

protected:
    ~CRaceServices() = default;
};
