// One call that brings a whole filter run back to load time, room by room. The order
// matters: the worker is ended first, so nothing runs while the state is taken apart.
#include "host/run.h"

#include "directives/dispatcher.h"
#include "directives/macro_expansion.h"
#include "directives/name_tables.h"
#include "expr/evaluator.h"
#include "host/diagnostics.h"
#include "host/handoff.h"
#include "host/options.h"
#include "host/sources.h"
#include "text/physical_lines.h"
#include "text/text_pass.h"
#include "text/tokenizer.h"

void reset_run() {
    handoff_end_worker();
    reset_sources();
    reset_text_pass();
    reset_physical_lines();
    reset_tokenizer();
    reset_dispatcher();
    reset_name_tables();
    reset_macro_expansion();
    reset_evaluator();
    reset_options();
    reset_handoff();
    reset_diagnostics();
}
