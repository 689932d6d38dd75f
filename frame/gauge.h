// Everything a gauge file needs: the records, the host's numbers, the service
// wrappers, the variable accessors, the numbers' conversions and the common
// lifecycle.
#pragma once

#include "frame/constants.h"
#include "frame/lifecycle.h"
#include "frame/mouse.h"
#include "frame/numbers.h"
#include "frame/records.h"
#include "frame/services.h"
#include "frame/variables.h"
