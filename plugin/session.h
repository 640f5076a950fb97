// What the load under way holds, for the module's own checks: its configuration and its
// run, both null when no file is open.
#pragma once

struct Configuration;
class Run;

const Configuration *session_configuration();
const Run *session_run();
