#pragma once
#include "world/light/GLightCalc.h"
