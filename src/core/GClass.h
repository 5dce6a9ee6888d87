#pragma once
#include "core/GConfig.h"
#include "core/GLanguage.h"

class GAppBase;

// The one engine object of the run, reached program-wide through `gc`: the language store, the
// configuration store, the log settings and the chain of application objects.
class GClass {
public:
    GClass();
    virtual ~GClass();
    GClass(const GClass&) = delete;
    GClass& operator=(const GClass&) = delete;

    GLanguage language;
    GConfig config;

    int raportEnabled = 0;
    int traceEnabled = 0;
    int warningEnabled = 0;
    char raportPath[256] = {};
    char tracePath[256] = {};
    char warningPath[256] = {};

    GAppBase* firstApp = nullptr;   // newest application object first
};

extern GClass* gc;
