// Failures are values: Result, Status, fail, OV_TRY and the OS error texts live in the
// base library.
#pragma once

#include "orvel/base/result.h"
