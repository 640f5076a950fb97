// The main text pass: copies the current file source to the output byte for byte and
// collects each directive, normalized, for the dispatcher, keeping its physical lines
// aside so the verdict can drop them, copy them, rewrite "elif" or put "#else" instead.
#pragma once



/// How a "/*" comment in the kept lines of a directive ends.
enum KeptComment { KEPT_COMMENT_CLOSED, KEPT_COMMENT_TO_END, KEPT_COMMENT_OPEN };




