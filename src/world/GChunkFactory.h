#pragma once

class GObject;
struct GWorldContext;

// The object classes a library chunk can name, by the type id of a slot's closing chunk.
// Types made only in code (helper boxes, the plain light that is the level's global light,
// placeholders, the emitter base and wheel emitters, effects, polylines) and the animation
// record (39, always read as a prefix) are not in it.
namespace chunkfactory {

// Chunk types with a meaning of their own in a slot.
enum : int {
    kShadowModel = 1,
    kBodyParams = 2,
    kNoObject = 5,
    kAnimRecord = 39,
};

// A new object of the type, or null when no class is registered for it.
GObject* Create(int type, GWorldContext* app);
bool Knows(int type);

} // namespace chunkfactory
