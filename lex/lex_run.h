// The lexical layer's share of a run: the input-source stack and the input block, the
// physical lines with their splices and comments, literals, the tokenizer of directive
// text, revision-control keywords, the output sink, and the messages a run gives. The
// layers above extend it (MacroRun, ExprRun, DirectiveRun, Run); a run is created for one
// input, owns all of its state and is destroyed with it.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>

#include "base/char_classes.h"
#include "base/diagnostics.h"
#include "base/options.h"
#include "base/run_scan.h"
#include "lex/input.h"
#include "lex/output_sink.h"
#include "lex/physical_lines.h"
#include "lex/rcs_keywords.h"
#include "lex/sources.h"
#include "lex/text_marks.h"
#include "lex/tokenizer.h"

class LexRun {
public:
    struct IdentifierScan;

    /// A run reads `options` and sends its messages to `sink`; both outlive it.
    LexRun(const Options &options, DiagnosticSink &sink);
    virtual ~LexRun();
    LexRun(const LexRun &) = delete;
    LexRun &operator=(const LexRun &) = delete;

    const Options &opt;     ///< the configuration's options, never changed by the run
    DiagnosticSink &sink;   ///< where messages go

    // ---- what the layers above settle, read here ------------------------------------
    // output_on and group_active are kept apart: side by side, the compiler read both with
    // one 8-byte load for writing_on(), right after a verdict had stored group_active alone,
    // and a load that a narrower store before it cannot be forwarded to waits until that
    // store is written (a tenth of the direct reading's time on dense conditions).
    int output_on = 1;             ///< the text pass writes; 0 while a load file is run
    int collecting_directive = 0;  ///< 1 from a directive's '#' until its verdict is done
    int group_active = 1;          ///< 1 while the text read is copied (the sections decide)
    long macro_call_line = 0;      ///< 0 when no macro call is open, -1 after a failed one, else its line
    int collecting_arguments = 0;  ///< 1 while the arguments of a macro call are collected
    int read_status = 0;           ///< 0, READ_FAILED or READ_END
    /// 1 while the physical line last read (and the directive text it begins) is read as
    /// CP932 (lex/cp932.h), under the -e setting.
    int line_cp932 = 0;

    /// The sections open on the conditional stack; a source records it when pushed.
    virtual int open_sections() const = 0;
    /// At the end of `source`: closes the sections it left open, reporting the outermost
    /// ("End of file within #if (#ifdef) section started at line N"; `word` is "file" or
    /// "input").
    virtual void close_sections_of(const InputSource &source, const char *word) = 0;
    /// The directive being collected goes on in another physical line: what collecting noted
    /// about the last one (the CR that became a blank, where a "//" skip stopped) is let go,
    /// as that line's block is read into again.
    virtual void forget_directive_line_marks() = 0;

    // ---- messages (lex/diagnostics.cpp) ----------------------------------------------
    /// While non-zero, no warning or error is given, and a fatal error throws FatalError
    /// without a message box and without ending the run's reading: the evaluator reads a
    /// condition a second time so, to learn what 64-bit arithmetic would make of it.
    int messages_muted = 0;
    /// Shows the message (always a message box), sets read_status to READ_FAILED and throws
    /// FatalError, which the frame that started the work catches.
    [[noreturn]] void diag_fatal(const char *fmt, const char *str1, long num, const char *str2);
    /// "Out of memory" for a request of `size` bytes that failed below the run.
    [[noreturn]] void fatal_out_of_memory(long size);
    /// While above 0, errors and warnings go nowhere (fatal errors still show): a part of
    /// a condition read again on its own must not repeat what the whole already said.
    int diagnostics_muted = 0;
    /// Nothing unless -E cleared errors_suppressed.
    void diag_error(const char *fmt, const char *str1, long num, const char *str2);
    /// Callers test their warning class first.
    void diag_warning(const char *fmt, const char *str1, long num, const char *str2);
    void diag_log(const char *severity, const char *fmt, const char *str1, long num, const char *str2);
    /// 1 when warnings of `warning_class` are enabled.
    int warning_enabled(int warning_class) const;
    /// An error about a line outside the run's sources (a line of VNSIFT.cfg), through the
    /// same gates as diag_error: nothing without -E, a log line naming `file` with -Q, else
    /// a message box captioned with that line, whose text starts with `box_name` (the file
    /// as a box names it, so that the line is not taken for one of the edited file).
    void diag_error_at(const char *file, long line, const char *text, const char *box_name);
    /// A message box captioned "<word> in line<current_line>".
    void show_box(const char *text, const char *caption_word, Severity severity);
    /// The message box of `d`, captioned "<word> in line<d.line>".
    void show_box(const Diagnostic &d, const char *caption_word);
    /// Errors the run met, shown or not: what --strict asks for.
    long errors_met = 0;

    // ---- the input block and the hand-off (lex/input.cpp) -----------------------------
    /// The last block read (4,096 bytes for the plug-in), and its slack. Left as it is until
    /// read into (a run is made for every file); the slack behind what was read is cleared
    /// at each read, so the scans that look past the end see the same bytes every time.
    char input_chunk[INLINE_CHUNK_SIZE + INPUT_CHUNK_SLACK];
    char *chunk_pos = input_chunk;  ///< next unread byte of input_chunk
    char *chunk_end = input_chunk;  ///< end of the valid bytes of input_chunk
    int read_size = INPUT_CHUNK_SIZE;  ///< bytes asked for by each read of a file source
    long chunk_fills = 0;           ///< reads into input_chunk so far: what was read is known by it
    HandOff *hand_off = nullptr;    ///< told of each refill of the edited file's block and each message
    /// Copies file bytes up to and including the next LF into dst (size - 1 bytes of room),
    /// refilling input_chunk as needed and handing off before each refill while output is on.
    int read_input_bytes(char *dst, int size, ByteSource *file);

    // ---- where a streamed input stops being filtered (lex/input.cpp) -------------------
    /// A byte-order mark of UTF-16 or UTF-32 at the start of the edited file, or a NUL
    /// byte in it, ends the input for the text pass there: nothing the filter reads as text
    /// follows. Everything from there on is copied as it is once the pass is done.
    InputCut input_cut = InputCut::NONE;
    long cut_line = 0;              ///< the line the cut stands in
    ByteSource *cut_file = nullptr; ///< the bytes the rest is read from
    std::string cut_tail;           ///< the bytes of the block read last, from the cut on
    int stream_start = 0;           ///< 1 until the first block of a file source is read
    /// Of the `got` bytes just read into input_chunk, those the pass is to read: all of
    /// them, or those before a cut, which is then recorded.
    int keep_before_cut(ByteSource *file, int got);
    /// After the pass: when the input was cut, the error that says so and the rest of the
    /// input, copied unchanged through the hand-offs as the pass's text is.
    void copy_unfiltered_rest();
    /// The whole lines at the front of the unread input in which no byte of `stops` occurs
    /// (`action` is the same set as a table, the LF not among them) and, with `closing_star`,
    /// no "*/": they need nothing but copying. Returns their bytes, from *start, and their
    /// count in *lines; 0 when the first line has such a byte or does not end in what was
    /// read. The input moves past them.
    int take_plain_lines(const unsigned char *action, const RunStops &stops, int closing_star, const char **start,
                         int *lines);

    OutputSink out;  ///< where the text goes

    // ---- lex/sources.cpp
    InputSource * source_top = nullptr;  ///< top of the stack; null when no source is open
    long current_line = 0;  ///< number of the line being processed
    void *checked_alloc(int size);
    void *checked_realloc(void *block, int size);
    char *dup_string(const char *s);
    /// A block of `capacity` text bytes behind its header (and the scans' slack), empty.
    TextBlock *new_block(int capacity);
    /// Puts `source`, its text set up, on top of the stack, read from its start.
    InputSource *put_on_top(InputSource *source);
    /// A new record on top of the stack with one empty block; `name` is copied.
    InputSource *source_new(const char *name, int capacity);
    /// Pushes a text source with room for `length` bytes and a NUL, its text empty until
    /// the caller writes it at `buffer`. A kept record is reused when there is one; `name`
    /// is not copied (the macro's name, which outlives the source).
    InputSource *source_push_room(size_t length, const char *name);
    /// Pushes a copy of `text` (null: an empty text) as a text source named `name`.
    InputSource *source_push_text(const char *text, const char *name);
    InputSource *source_push_text(const char *text, size_t length, const char *name);
    InputSource *source_push_file(ByteSource *file, const char *name);
    void free_source(InputSource *source);
    InputSource *spare_sources[SPARE_TEXT_SOURCES]{};  ///< popped text sources kept for reuse
    int spare_source_count = 0;                         ///< entries in spare_sources
    /// Pops the top source (nothing when the stack is empty).
    void source_pop();
    /// Steps the top source's read position back by one character.
    void source_unget() {
        if (source_top) --source_top->read_pos;
    }

    // ---- lex/physical_lines.cpp
    int last_line_crlf = 0;  ///< 1 when the last line that had a line end ended in CR LF
    int input_exhausted = 0;  ///< 1 after fetch_line found no more input, until a line is read
    void empty_text(char *text, int capacity);
    /// Reads the next physical line into the current block; null at the end of the input.
    char *fetch_line(int inside_comment);
    int take_counted_lines(const unsigned char *action, const RunStops &stops, int closing_star, const char **start);
    /// Takes, in one piece, the whole lines that follow in what was read from the file when
    /// none of them holds a byte of `stops` (`action` as a table; the LF not among them),
    /// and counts them as fetch_line would. Returns their bytes, from *start; 0 when the
    /// next line must be fetched by itself.
    int take_plain_lines_of_file(const unsigned char *action, const RunStops &stops, const char **start);
    /// The same for the lines that follow inside a "/*" comment: whole lines without "*/" and
    /// without anything else the comment's copy looks at.
    int take_comment_lines_of_file(int keywords, const char **start);
    void check_end_of_input(int inside_comment);
    void open_next_raw_line();
    /// Copies or skips a "/*" comment from `position` (after the opening "/*"); returns the
    /// position after "*/", or null when the input ends first.
    char *pass_comment(char *position);
    /// 1 for the block of a directive line that was never read: the input ended before it.
    int kept_block_unread(const TextBlock *block);
    /// Skips a comment inside the kept lines of a directive, from `position` in *block; on
    /// return *block holds the comment's end. Null when the comment runs into the end of the
    /// input. When it goes on beyond the directive's last line, *continued is set and the
    /// following lines are read into the first block, where the text pass then goes on.
    char *skip_kept_comment(char *position, TextBlock **block, int *continued);

    // ---- lex/line_numbers.cpp: -b, every removed line leaves its line end -------------
    /// 1 once the line end of the physical line in the current block is dealt with: written
    /// with it, or left to the verdict of the directive it ends. A line of a dropped group
    /// that is not is owed its line end when the next line is read.
    int line_end_settled = 1;
    /// The lines -b left empty in place of removed text: the line ends it wrote at the start
    /// of a line. --stats and the library count them as removed.
    long blank_lines_made = 0;
    /// -C with -b: the line ends inside comments that were removed, written after the line
    /// end that follows (a line end in a comment's place could end a directive).
    std::string deferred_line_ends;
    /// The line end of the line in `block`: "\r\n", "\n", or null for a last line without one.
    static const char *line_end_of_block(const TextBlock *block);
    /// 1 when the line in `block` ends in a NUL byte and its LF, which the readers of a line
    /// take for the end marker of a last line without line end, and so do not write; -b
    /// writes that line end all the same.
    static int line_end_after_nul(const TextBlock *block);
    /// Writes line ends that only -b writes.
    void insert_line_ends(const char *line_ends, long n);
    /// Writes `line_end` in place of a removed line.
    void make_blank_line(const char *line_end);
    /// The line end of the current block's line, when a dropped group owes it (-b).
    void settle_line_end();
    /// The line ends of `n` bytes of whole lines that are not written (-b).
    void keep_line_ends_of(const char *bytes, long n);
    /// Keeps the line end at `lf` (of the line from `line`) for after the next line end.
    void defer_line_end(const char *lf, const char *line);
    void defer_line_ends_of(const char *bytes, long n);
    /// Writes the deferred line ends (after a line end, or at the end of the input).
    void flush_deferred_line_ends();

    // ---- lex/literals.cpp
    void warn_control_byte(int c, int diagnose);
    const char *unterminated_format(int quote);
    void report_literal(int quote, int terminated, long count, const char *text);
    void write_through(int write, int c);
    /// read_quotation with the mode chosen by the caller instead of by collecting_directive.
    char *scan_quotation(int quote, char *start, char *limit, int diagnose, QuoteMode mode);
    /// Reads the rest of a literal from the current source: stored from `start` while a
    /// directive is collected, otherwise written through. Returns the end of the stored text
    /// (its NUL; `start` when nothing is stored). Nothing is stored at or beyond `limit`;
    /// when nothing is stored, `limit - start` is still the room a literal may take
    /// (DIRECTIVE_TEXT_MAX when either is null).
    char *read_quotation(int quote, char *start, char *limit, int diagnose);
    /// Reads the rest of a raw string literal (`R"x(` ... `)x"`) from the current source:
    /// read_pos is the byte after its opening quote, which `prefix_length` bytes of prefix
    /// (R, LR, uR, UR, u8R) precede and whose delimiter is valid. Written through, or
    /// stored from `start` (nothing at or beyond `limit`) while a directive is collected,
    /// the lines it spans kept as the directive's. Nothing inside counts: no escape, no
    /// splice, no comment, no directive. Returns the end of the stored text (its NUL;
    /// `start` when nothing is stored); when the input ends first, everything read is
    /// copied and the error names the line where the literal began.
    char *read_raw_string(int prefix_length, char *start, char *limit);
    /// Writes a literal of a kept directive line from `position` (the byte after the opening
    /// quote); null when it ran into the end marker. A literal continued by backslash-newline
    /// stops after that line end without a report and sets kept_quotation_spliced: the rest
    /// of it is in the next kept line, where a further call with the same quote copies it.
    const char *copy_kept_quotation(int quote, const char *position, int diagnose, int cp932 = 0);

    // ---- lex/tokenizer.cpp
    char identifier_buffer[IDENTIFIER_BUFFER_SIZE + 1]{};  ///< text of the last identifier scanned
    int identifier_length = 0;  ///< its bytes, so that lookups and copies need no strlen
    long identifiers_read = 0;  ///< identifiers scanned so far: the last one is known by the count
    /// 1 when the identifier last scanned is `word`.
    template <size_t N>
    bool identifier_is(const char (&word)[N]) const {
        return identifier_length == static_cast<int>(N - 1) && std::memcmp(identifier_buffer, word, N - 1) == 0;
    }
    int operator_code = 0;  ///< code of the last operator token
    int parsing_definition = 0;  ///< 1 while the dispatcher parses a #define
    char token_buffer[TOKEN_BUFFER_SIZE]{};  ///< token area of the dispatcher and readers
    char * token_cursor = token_buffer;  ///< their write position in token_buffer
    int kept_quotation_spliced = 0;  ///< last kept literal stopped at a splice
    /// Next byte of the top source as a signed char value; pops exhausted text sources. The
    /// 0 that ends a file source's text is not consumed, so it is never to be pushed back.
    /// The byte mostly stands in the top source's text and is taken without a call.
    int next_source_char() {
        if (InputSource *source = source_top) {
            const int c = static_cast<signed char>(*source->read_pos);
            if (c != 0) {
                ++source->read_pos;
                return c;
            }
        }
        return next_char_past_text_end();
    }
    /// next_source_char where the top source's text has run out (or no source is open).
    int next_char_past_text_end();
    /// Next byte that is neither a blank nor MARK_SEPARATOR, consumed. The blanks of the
    /// top source's text are passed in one loop.
    int skip_blank_chars() {
        if (source_top)
            if (const int c = skip_blanks_of_text()) return c;
        return skip_blanks_past_text_end();
    }
    /// Passes the blanks and MARK_SEPARATORs of the top source's text (there is one) in one
    /// loop: the byte after them, consumed, or 0 where the text ends first.
    int skip_blanks_of_text() {
        char *p = const_cast<char *>(skip_directive_blanks(source_top->read_pos));
        const int c = static_cast<signed char>(*p);
        source_top->read_pos = c != 0 ? p + 1 : p;
        return c;
    }
    /// skip_blank_chars where the top source's text has run out (or no source is open).
    int skip_blanks_past_text_end();
    /// Puts back a byte next_source_char gave; the 0 at the end of a file source's text was
    /// never consumed, so it is not put back.
    void put_back(int c) {
        if (c != 0) source_unget();
    }
    int peek_source_char();
    /// Where the name whose first byte was just read from the top source's text ends, when
    /// it stands whole in that text (whole_name_end_from); null otherwise, nothing read.
    const char *whole_name_end() const { return whole_name_end_from(source_top->read_pos); }
    int reading_file();
    int read_ucn_digits(IdentifierScan &scan, int digits);
    void read_identifier(int first);
    char *read_pp_number(int first, char *position, char *limit);
    char *read_raw_token(char *position, char *limit);
    int hash_operators_apply();
    int scan_operator(int first, char text[3]);
    /// The operator that starts at `p` in a text that holds it whole (no splice inside):
    /// its length, its code in *code, by the same rows as scan_operator.
    int operator_in_text(const char *p, int *code);
    /// Writes at most three bytes and a NUL at `position`.
    char *read_operator(int first, char *position);
    char *put_token_text(char *p, char *limit, const char *text, size_t length);
    char *put_operator_text(char *p, char *limit, const char text[3], int length);
    /// "Buffer overflowed": a token or text would not fit its buffer.
    [[noreturn]] void buffer_overflowed();
    /// Scans one token whose first byte is `first`; writes its text at *position, leaves
    /// *position on its terminating NUL. `limit` ends the area: nothing, the NUL included,
    /// is written at or beyond it (fatal "Buffer overflowed", "Too long numeric" or "Too
    /// long quotation" instead). Literals are always stored and end at the line end.
    TokenKind read_token(int first, char **position, char *limit) {
        // An operator (`&&`, `>=`, `(`), every other token of a condition, is told by its
        // first byte's class alone and read without the tests for the other kinds.
        if (char_class(first) == CHAR_PUNCT) return read_operator_token(first, position, limit);
        return read_token_by_class(first, position, limit);
    }
    /// read_token for an operator, whose first byte is of the class CHAR_PUNCT.
    TokenKind read_operator_token(int first, char **position, char *limit);
    /// read_token for a token of any kind.
    TokenKind read_token_by_class(int first, char **position, char *limit);
    /// Pops the text sources above the file source and moves its read position to the end.
    void drop_rest_of_directive();

    // ---- lex/rcs_keywords.cpp
    const RcsKeyword *primary_keyword(char first);
    const RcsKeyword *fitting_alternative(const RcsKeyword *keyword, const char *read, int count);
    /// `position` is the byte after the "$"; returns where the caller goes on.
    char *guard_rcs_keyword(char *position);


};
