#pragma once

// The truck catalogue.
class CCarList {
public:
    CCarList() = default;
    ~CCarList() = default;
    CCarList(const CCarList&) = delete;
    CCarList& operator=(const CCarList&) = delete;
};
