#pragma once

// Something the world keeps for the current frame; the application owns the list of them.
class GFrameItem {
public:
    virtual ~GFrameItem() = default;
};
