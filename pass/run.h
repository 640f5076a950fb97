// A run: everything one input needs, from the input block to the verdicts of its
// directives, created for that input and destroyed with it. The text pass copies the
// current file source to the output byte for byte and collects each directive for the
// dispatcher; the direct reading is its fast path.
#pragma once

#include <string>

#include "directives/directive_run.h"
#include "pass/direct_reading.h"
#include "pass/text_pass.h"

class Run : public DirectiveRun {
public:
    using DirectiveRun::DirectiveRun;
    ~Run() override;

    void forget_directive_line_marks() override;

    // ---- pass/text_pass.cpp
    char * directive_buffer = nullptr;  ///< heap block for one directive, live during a pass
    int comment_continued = 0;  ///< the -C copy of a directive ran on past its lines
    /// Directives of the run whose verdict was anything but KEEP: dropped, rewritten to
    /// "#if", or replaced by "#else". A run that decided nothing gives its input back.
    long decided_directives = 0;  ///< directives dropped, rewritten or replaced
    /// Every directive the run read, in dropped groups too, by either reading: what the
    /// library and --stats count without watching the collection (which would turn the
    /// direct reading off).
    long directives_read = 0;
    InputSource * pass_source = nullptr;  ///< the file source the pass reads
    int directive_length = 0;  ///< bytes of text in directive_buffer
    char * directive_hash = nullptr;  ///< the introducing '#' in the first kept line
    const char *cr_blank_at = nullptr;       ///< a CR that appended a blank to the directive
    /// Called with the normalized text of each directive (after the '#', ending in LF and
    /// NUL) just before it is dispatched; null unless someone watches the collection (the
    /// tool's --stats and --symbols, the tests).
    void (*directive_collected_hook)(const char *text, void *context) = nullptr;
    void *directive_collected_context = nullptr;  ///< passed to directive_collected_hook
    int writing_on();
    int nul_byte_cuts_line(const char *p);
    char *comment_line_end(char *from);
    char *line_comment_end(char *comment);
    int line_comment_continues(const char *end, const char *line);
    char *pass_line_comment(char *p, int writing);
    char *next_text_line();
    void start_directive(char *hash);
    int output_neighbour(int back);
    /// -C: writes the blank a removed comment leaves, if any; `right` is the byte after it.
    void separate_stripped_comment(const char *right, int before_parenthesis);
    char *copy_text(char *p);
    void append_directive(const char *bytes, int n);
    int append_blank();
    int line_spliced(const char *lf, const char *line);
    void take_back_splice(const char *lf);
    char *skip_directive_line_comment(char *p);
    char *collect_directive(char *p);
    TextBlock *last_kept_block();
    TextBlock *next_kept_block(const TextBlock *block);
    int kept_lines_end_in_line_end();
    KeptComment find_kept_comment_end(char *p, TextBlock **block, char **end);
    char *over_splices(char *p, TextBlock **block);
    /// Writes what KEEP_AS_IF writes over the directive's name in the kept lines.
    void rewrite_as_if(const DirectiveEntry &directive);
    char *kept_line_comment_end(char *from, const char *line, int cp932, int *continued);
    int block_reads_cp932(const TextBlock *block) const;
    char *copy_kept_literal(int quote, char *p, int *open_quote, int cp932);
    char *copy_kept_raw_string(char *quote, TextBlock **block);
    char *copy_kept_stripped(DirectiveCode code);
    char *copy_kept_lines(DirectiveCode code);
    void trim_blanks();
    /// -b: the line ends of the kept lines from `block` on, in place of the lines removed.
    void keep_line_ends_of_kept_lines(TextBlock *block);
    void leave_unwritten_lines_empty();
    char *carry_out(DirectiveVerdict verdict, DirectiveCode code);
    char *complete_directive();
    /// Reads the top source to its end: copies its text, dispatches its directives and
    /// carries out their verdicts.
    void run_text_pass();
    void pass_over_source();
    // ---- pass/direct_reading.cpp
    /// 1: the text pass reads directly wherever it can. 0 makes every line go through the
    /// line-by-line reading, the reference the direct reading is compared with (a test seam).
    int direct_reading_enabled = 1;
    /// Where the direct reading found the first line whose readings may part, in the
    /// input block of the fill it was looked for in: found once per block, not at every
    /// line start the reading comes back to.
    long parting_fill = -1;
    const char *parting_line = nullptr;
    /// 1 when the text pass, at a line start of `file_source` in ordinary text, may read
    /// directly: no option changes the text it copies (-C, -$, -I), no test watches the
    /// collection, the line counter is far from its limits, and what was read holds a
    /// line end within the longest physical line.
    int direct_reading_usable(const InputSource *file_source);
    /// Writes [from, to) of the input.
    void write_stretch(const char *from, const char *to);
    int dispatch_quiet_line(char *entry, const char *hash, const char *lf, const RecognizedDirective &d,
                            bool nested_warned);
    /// Reads ordinary text, comments, literals and directives on one line straight from the
    /// unread input, from a line start, writing what the line-by-line reading would write
    /// and dispatching what it would dispatch. Stops at the start of the first line that
    /// needs the line-by-line reading (a directive over several lines, a literal or comment
    /// with a message to give or that leaves the line unfinished, a NUL byte, the end of
    /// what was read), leaving the input there and the line count, last_line_crlf and the
    /// sections as that reading would have left them after the lines before it.
    void read_directly();
    // ---- pass/settled_lines.cpp
    /// The line the direct reading hands to dispatch_directive, from its '#' to past its
    /// LF in the input block; null while none is.
    const char *quiet_line_hash = nullptr;
    const char *quiet_line_end = nullptr;
    std::string settled_line;  ///< a directive's lines with their condition rewritten
    bool directive_source_text(std::string &into) override;
    /// 1 once, after a dispatch that left a rewritten condition (-S) to write.
    int take_condition_rewrite();
    /// The kept lines of the collected directive become its line with the rewritten
    /// condition, which copy_kept_lines then writes as it writes any kept line.
    void rewrite_kept_condition();
    /// Writes the quiet line from `hash` to `end` with its rewritten condition.
    void put_rewritten_quiet_line(const char *hash, const char *end);
};
