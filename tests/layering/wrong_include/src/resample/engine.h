// A file of the resample layer that includes the importer, a layer above it: the layer check
// must refuse it.
#pragma once

#include "importer/pass.h"
#include "util/error.h"
