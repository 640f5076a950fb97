// Keeping line numbers (-b): a line the filter removes (a dropped directive, a line of a
// dropped group) leaves its line end, LF or CR LF as it had, so that a compiler's messages
// and the editor name the lines of the input. The text pass writes the line ends of the
// directives it drops; the lines of a dropped group are owed theirs when the next line is
// read, which every reader of ordinary text, comment and literal passes through.
#include <cstring>

#include "lex/lex_run.h"
#include "base/byte_search.h"

const char *LexRun::line_end_of_block(const TextBlock *block) {
    const int n = block->length;  // the line's bytes, then its NUL (or the NUL-LF end marker)
    if (n < 2 || block->text[n - 1] != 0 || block->text[n - 2] != '\n') return nullptr;
    return n >= 3 && block->text[n - 3] == '\r' ? "\r\n" : "\n";
}

int LexRun::line_end_after_nul(const TextBlock *block) {
    return line_end_of_block(block) && block->length >= 3 && block->text[block->length - 3] == 0;
}

void LexRun::insert_line_ends(const char *line_ends, long n) {
    if (n <= 0) return;
    // A line end right after another (or at the start) ends an empty line; one after the
    // rest of a line (`x = 1;` before a dropped `#ifdef A`) ends that line.
    int at_line_start = out.last_byte() == '\n';
    for (long i = 0; i < n; ++i) {
        if (line_ends[i] != '\n') continue;
        if (at_line_start) ++blank_lines_made;
        at_line_start = 1;
    }
    out.put_bytes(line_ends, static_cast<int>(n));
}

void LexRun::make_blank_line(const char *line_end) { insert_line_ends(line_end, static_cast<long>(std::strlen(line_end))); }

void LexRun::settle_line_end() {
    if (line_end_settled) return;
    line_end_settled = 1;
    if (!opt.keep_line_numbers || output_on != 1 || group_active == 1 || collecting_directive || !source_top) return;
    if (const char *end = line_end_of_block(block_of_text(source_top->buffer))) make_blank_line(end);
}

void LexRun::keep_line_ends_of(const char *bytes, long n) {
    for (const char *p = bytes, *end = bytes + n; (p = find_byte(p, end, '\n')); ++p)
        make_blank_line(p > bytes && p[-1] == '\r' ? "\r\n" : "\n");
}

void LexRun::defer_line_end(const char *lf, const char *line) {
    deferred_line_ends += lf > line && lf[-1] == '\r' ? "\r\n" : "\n";
}

void LexRun::defer_line_ends_of(const char *bytes, long n) {
    for (const char *p = bytes, *end = bytes + n; (p = find_byte(p, end, '\n')); ++p)
        defer_line_end(p, bytes);
}

void LexRun::flush_deferred_line_ends() {
    if (deferred_line_ends.empty()) return;
    insert_line_ends(deferred_line_ends.data(), static_cast<long>(deferred_line_ends.size()));
    deferred_line_ends.clear();
}
