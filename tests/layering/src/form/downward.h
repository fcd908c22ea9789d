// A fixture for the layering check, never compiled: form builds on importer and, through it,
// on store.
#pragma once

#include "importer/pass.h"
#include "store/store.h"
