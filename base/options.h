// What the options set: the flags of -E -Q -N -S -$ -C -b -I -f -W, the reading (-e), the
// width of the conditions' arithmetic (-A) and the translation limits.
// A Configuration holds one; every run reads it and none changes it.
#pragma once

/// How the bytes of a line are read (-e): each byte on its own, CP932 double-byte
/// characters as one character, or CP932 for each line that holds a byte from 0x80 up and
/// is not UTF-8.
enum class Reading { AUTO, CP932, BYTES };

struct Options {
    int errors_suppressed = 1;           ///< errors are shown; -E sets 0
    int log_to_file = 0;                 ///< diagnostics go to the log, not to message boxes; -Q
    int decide_constant_conditions = 0;  ///< conditions of constants alone are decided; -N
    /// A condition the configured names settle through &&, ||, !, ?: is decided, and one
    /// they settle in part keeps only the parts they leave open; -S
    int settle_condition_parts = 0;
    int rcs_keywords = 0;                ///< "$Keyword" is written "%Keyword"; -$
    int strip_comments = 0;              ///< comments are not copied; -C
    /// Every line the filter removes leaves an empty line (its line end), so that the
    /// output's lines keep the input's numbers; -b
    int keep_line_numbers = 0;
    int ignore_directives = 0;           ///< "#" and "/" are ordinary characters; -I
    int rename_result = 1;               ///< the result gets a new name and a marked title; -f sets 0
    int warning_classes = 0;             ///< the enabled warning classes; -W
    Reading reading = Reading::AUTO;     ///< -e auto|cp932|bytes
    /// -A 32|64: conditions are computed with C's rules for a 32-bit long, or in 64-bit
    /// intmax_t and uintmax_t as the compilers of today compute them.
    int arithmetic_bits = 32;
    // The translation limits, zero until option processing has run once.
    int line_comments = 0;               ///< 1: "//" starts a comment
    long max_line_number = 0;            ///< the largest line number before the warning
};
