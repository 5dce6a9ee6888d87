#pragma once
#include <utility>

// Whether a set-up screen may still go on to the step that follows it: true the first time only.
// A screen goes on once: an Enter it takes again before the next step's screen has replaced it (a
// busy machine hands a screen the keys of several seconds at once) asks for no second step.
class CGoOnOnce {
public:
    bool First() { return !std::exchange(m_wentOn, true); }

private:
    bool m_wentOn = false;
};
