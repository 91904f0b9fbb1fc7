// The allocation meter of this test binary (its one definition): the mixer
// test checks that the render path allocates nothing once warmed up.
#include "allocation_meter.h"

QUELVARA_DEFINE_ALLOCATION_METER()
