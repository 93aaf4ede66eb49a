#include "code/debug/except.h"

// Out of line so that the type's virtual table is emitted once, here.
debug_exception::~debug_exception() = default;
