#pragma once

namespace OvnHost {

// SIGINT and SIGTERM end a run cleanly: the handler only records the signal, and the run
// stops its channels when it sees it. A second signal ends the program at once.
void CatchStopSignals();
// The signal caught, 0 when none.
int StopSignal();

} // namespace OvnHost
