/*
 * Holds the table of OpenGL pointers and fills its 1.1 part by name through a lookup supplied by
 * the caller, using one list of names and slots both for binding and for finding a single pointer.
 */
#include "render/gl/GLApi.h"

#include <cstring>

GLApi gl{};

namespace {

struct Slot {
    const char* name;
    void** pointer;
};

// For Enable this yields the text "glEnable" and the address of gl.Enable. The addresses stay
// valid after a reset, which overwrites the contents of gl and not its place.
#define KESTRUNDO_GL_SLOT(name) {"gl" #name, reinterpret_cast<void**>(&gl.name)},
const Slot kCoreSlots[] = {KESTRUNDO_GL11_FUNCTIONS(KESTRUNDO_GL_SLOT)};
#undef KESTRUNDO_GL_SLOT

} // namespace

void GLResetEntryPoints()
{
    // This clears the extension pointers too, which GLBindCoreEntryPoints does not touch.
    gl = GLApi{};
}

void GLBindCoreEntryPoints(GLLookup lookup, void* context)
{
    // A null lookup sets the 1.1 pointers to null.
    for (const Slot& slot : kCoreSlots) *slot.pointer = lookup ? lookup(context, slot.name) : nullptr;
}

void** GLCoreEntryPoint(const char* name)
{
    if (!name) return nullptr;
    for (const Slot& slot : kCoreSlots)
        if (std::strcmp(slot.name, name) == 0) return slot.pointer;
    return nullptr;
}
