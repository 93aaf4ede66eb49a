/*
 * Sorts failures into script-visible identifiers by matching how their message begins against a
 * fixed prefix table.
 */
#include "code/mex/error_ids.h"

#include <cstring>

namespace mexargs {

const char* failure_id(const char* message) {
    struct prefix {
        const char* text;
        const char* id;
    };
    // Rewording a thrown text, such as those in to_int and check_count, without its entry here
    // turns its identifier into ID_FAILURE.
    static const prefix table[] = {
        {"negative capacity", ID_NOT_SUBMODULAR},
        {"p is not convex", ID_NOT_SUBMODULAR},
        {"cost too large", ID_RANGE},
        {"costs too large", ID_RANGE},
        {"problem too large", ID_TOO_LARGE},
        {"array extent or index exceeds", ID_TOO_LARGE},
        {"array has more elements than", ID_TOO_LARGE},
        {"Not enough memory!", ID_OUT_OF_MEMORY},
        {"out of memory", ID_OUT_OF_MEMORY},
        {"interrupted", ID_INTERRUPTED},
    };
    // Case-sensitive; "costs too large" needs its own entry because it differs from "cost too
    // large" at the fifth character.
    for (const prefix& p : table)
        if (std::strncmp(message, p.text, std::strlen(p.text)) == 0) return p.id;
    return ID_FAILURE;
}

} // namespace mexargs
