#pragma once

// The plain point lives with the support types, below every module that places something.
#include "core/support/OrbPoint.h"
