#pragma once

// Path macros expanded in every configured path.
class GPathMacros {
public:
    GPathMacros() = default;
    ~GPathMacros() = default;
    GPathMacros(const GPathMacros&) = delete;
    GPathMacros& operator=(const GPathMacros&) = delete;
};
