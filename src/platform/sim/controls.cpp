// The system's control classes: "BUTTON", "STATIC" and "EDIT".
#include "sim_internal.h"

namespace sim {

void RegisterSystemClasses() {}

}  // namespace sim
