#include "core/GClass.h"

GClass* gc = nullptr;

GClass::GClass()
{
    gc = this;
}

// The members go in reverse: the configuration store (which saves itself while it still has a
// storage) before the language store.
GClass::~GClass() = default;
