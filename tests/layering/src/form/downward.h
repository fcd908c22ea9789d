// A fixture for the layering check, never compiled: form builds on converter and, through it,
// on store.
#pragma once

#include "converter/pass.h"
#include "store/store.h"
