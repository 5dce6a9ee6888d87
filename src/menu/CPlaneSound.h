#pragma once
#include "menu/CPlaneGraphics.h"
#include "sound/GSoundVoice.h"

// The sound options: effects and music volumes, swapped channels and (menu only) the device's own
// 3D sound. The volumes and the channel swap take effect at once; a change of the effects volume
// plays a sample at the new volume, one at a time.
class CPlaneSound : public CPlaneOptionsTab {
public:
    explicit CPlaneSound(GApp* app);
    ~CPlaneSound() override;
    int OnMessage(const GMessage& message) override;

    SoundHandle Sample() const { return m_sample; }

private:
    SoundHandle m_sample = kNoSound;
};
