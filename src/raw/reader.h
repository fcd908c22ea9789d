// The RAW library's readers: catalogue, events, lengths, control entries, channel data and
// header fields. Every reader takes a path or an open file, reads only, keeps nothing between
// calls, and reports failure through its result.
#pragma once

#include "raw/catalogue.h"
#include "raw/channels.h"
#include "raw/debugprint.h"
#include "raw/events.h"
#include "raw/header_fields.h"
#include "raw/length.h"
#include "raw/summary.h"
