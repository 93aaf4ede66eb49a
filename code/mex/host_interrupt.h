#pragma once
// The host's interrupt flag (Ctrl-C), found at run time so that one build of the module polls whichever
// host loaded it: Octave's interpreter state octave_interrupt_state, or MATLAB's utIsInterruptPending
// from libut. Neither is part of the documented MEX interface; where neither is found (and on Windows),
// the module does not poll.

#include "code/debug/interrupt.h"

namespace mexargs {

/// \brief A query that reads the host's interrupt flag without changing it, or null when the host has
/// none that the module can find.
debug::interrupt_query host_interrupt_query();

} // namespace mexargs
