#pragma once
#include "menu/CPlaneNavBar.h"

class CDriverDatabase;
struct CDriverRecord;
class GColorRect;
class GLabel;
class GModelView;
class GSelector;
class GTextBox;
class GTextRow;

// The truck step of a race set-up: the current player slot's driver picks a truck, shown turning
// on a small stage, and the gearbox and four-wheel-steering choices. Every choice goes straight
// into the driver's record; in a network session the other computers learn of it half a second
// after the last change.
class CPlaneCar : public CPlaneNavBar {
public:
    static constexpr int kMsgSyncPlayers = 3248;
    static constexpr unsigned kSyncDelayMs = 500;
    static constexpr const char* kStage = "mm_preview";

    explicit CPlaneCar(GApp* app);
    ~CPlaneCar() override;

    int OnMessage(const GMessage& message) override;
    // Builds the preview of the driver's truck on the stage, with the world's 3D resources.
    void UpdatePreview();
    // Moves the driver's truck by -1, 0 or +1 within the catalogue (no wrap-around).
    void ChangeTruck(int step);

    GModelView* Preview() const { return m_preview; }
    GColorRect* Frame() const { return m_frame; }
    GLabel* TruckName() const { return m_name; }
    GSelector* TruckSelector() const { return m_truck; }
    GSelector* GearsSelector() const { return m_gears; }
    GSelector* SteeringSelector() const { return m_steering; }

private:
    CDriverDatabase* Drivers() const;
    CDriverRecord* Driver() const;
    int TruckCount() const;
    bool InNetworkSession() const;
    void SyncPlayers();
    int OnBack();
    int OnContinue();

    GTextRow* m_steps = nullptr;
    GLabel* m_name = nullptr;
    GTextBox* m_desc = nullptr;
    GLabel* m_player = nullptr;
    GSelector* m_truck = nullptr;
    GSelector* m_gears = nullptr;
    GSelector* m_steering = nullptr;
    GColorRect* m_frame = nullptr;
    GModelView* m_preview = nullptr;
    bool m_resources = false;   // the world's preview resources were prepared
};
