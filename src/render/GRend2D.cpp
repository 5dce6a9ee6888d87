/*
 * Hands out one shared do-nothing renderer, built on first call.
 */
#include "render/GRend2D.h"

GRend2D& DefaultRend2D()
{
    static GRend2D none;
    return none;
}
