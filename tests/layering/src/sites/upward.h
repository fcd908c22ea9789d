// A fixture for the layering check, never compiled: sites builds on edf but not on form.
#pragma once

#include "edf/edf_reader.h"
#include "form/form.h"
