#pragma once

// Static light calculation.
class GLightCalc {
public:
    GLightCalc() = default;
    ~GLightCalc() = default;
    GLightCalc(const GLightCalc&) = delete;
    GLightCalc& operator=(const GLightCalc&) = delete;
};
