// Direct reading: ordinary text taken straight from what was read of the file, whole
// stretches of lines at a time, with the directives that need no collecting settled on
// the spot. It stands in for the line-by-line reading wherever that would only copy,
// and gives way to it, at a line start, wherever that would do more.
#pragma once

struct InputSource;



