// One filter run's state, all rooms together: the call that brings a whole run back to
// its load-time values, used by VNXPre_open, the command-line tool and every test.
#pragma once

/// Ends a worker left waiting, frees every source, table entry and buffer, and sets
/// every state variable of every room to its load-time value.
void reset_run();
