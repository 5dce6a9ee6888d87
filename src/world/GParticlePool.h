#pragma once
// The application holds the pool; the particle code lives with the other effects.
#include "world/fx/GParticlePool.h"
