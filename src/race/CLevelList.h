#pragma once

// The level catalogue.
class CLevelList {
public:
    CLevelList() = default;
    ~CLevelList() = default;
    CLevelList(const CLevelList&) = delete;
    CLevelList& operator=(const CLevelList&) = delete;
};
