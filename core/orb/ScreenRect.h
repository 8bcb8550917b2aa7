#pragma once

// The plain rectangle lives with the support types, below every module that places something.
#include "core/support/ScreenRect.h"
