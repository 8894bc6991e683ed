// On Windows there are no termination signals to watch: only an exit() is guarded.
#include "gui/program_end.h"

namespace kavrel {

void ProgramEndGuard::WatchTerminationSignals() {}

void ProgramEndGuard::EndOnSignal() {}

}  // namespace kavrel
