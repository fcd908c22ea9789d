// A file of the resample layer that includes the converter, a layer above it: the layer check
// must refuse it.
#pragma once

#include "converter/pass.h"
#include "util/error.h"
