// The macro layer's share of a run: the name tables it reads (and, while a
// Configuration is built, writes), the parsing of #define and #undef, and macro
// expansion inside #if and #elif.
#pragma once

#include "lex/lex_run.h"
#include "macros/macro_definition.h"
#include "macros/macro_expansion.h"
#include "macros/name_tables.h"

class MacroRun : public LexRun {
public:
    struct WorkBlock;
    struct Output;
    struct PushedText;
    struct Arguments;
    struct LastToken;

    /// Looks names up in `names`; `defining`, when given, is where #define, #undef, -D and
    /// -U put what they define (the tables of the Configuration being built).
    MacroRun(const Options &options, const NameTables &names, NameTables *defining, DiagnosticSink &sink);
    ~MacroRun() override;

    const NameTables &names;          ///< the tables conditions are decided by
    NameTables *defining;             ///< the tables definitions go into; null in a filtering run
    const MacroDefinition *expansion_stack[MAX_EXPANSION_DEPTH]{};  ///< macros being rescanned, innermost last
    NoBytes text_as_file;             ///< the handle of a text read as if it were a file

    /// The evaluation under way met a configured name, or one that leaves it undecided.
    virtual void note_known_name() = 0;
    virtual void note_unknown_name() = 0;

    MacroDefinition *find_macro(const char *name) const { return names.find_macro(name); }
    UndefinedName *find_undefined(const char *name) const { return names.find_undefined(name); }
    /// The same for the identifier just read (identifier_buffer), whose length is known.
    MacroDefinition *find_identifier_macro() {
        return names.find_macro(identifier_buffer, static_cast<size_t>(identifier_length), identifier_hash());
    }
    UndefinedName *find_identifier_undefined() {
        return names.find_undefined(identifier_buffer, static_cast<size_t>(identifier_length), identifier_hash());
    }
    /// name_hash of the identifier just read, hashed once: a name that is no macro is
    /// looked up again in the known-undefined table (`#if defined(LEGACY)`).
    uint32_t identifier_hash() {
        if (hashed_identifier != identifiers_read) {
            identifier_hash_value = name_hash(identifier_buffer, static_cast<size_t>(identifier_length));
            hashed_identifier = identifiers_read;
        }
        return identifier_hash_value;
    }
    long hashed_identifier = -1;        ///< the identifier (by identifiers_read) hashed last
    uint32_t identifier_hash_value = 0; ///< its hash
    /// The definition-side operations: on the tables being defined, exhausted memory a
    /// fatal error of the run.
    MacroDefinition *install_macro(const char *name, int nparams, const char *params, const char *replacement);
    UndefinedName *mark_undefined(const char *name);
    bool delete_macro(const char *name);

    // ---- macros/macro_definition.cpp
    char replacement_area[DEFINITION_BUFFER_SIZE];  ///< a definition's encoded text, written before it is read
    void need_room(const char *p, const char *end, long bytes);
    bool is_variadic(const DefinitionScan &scan);
    /// 1-based index of the parameter the identifier at `token` names, 0 for none. With
    /// `for_replacement`, "__VA_ARGS__" names the variadic parameter too, and a match is
    /// rewritten in place as MARK_PARAM and the index (*cursor follows it).
    int find_parameter(DefinitionScan &scan, char *token, char **cursor, bool for_replacement);
    /// The macro's own name at `token` gets MARK_NO_EXPAND in front (*cursor follows it).
    void mark_own_name(DefinitionScan &scan, char *token, char **cursor);
    /// The `#` at `token` becomes MARK_STRINGIZE, then its operand must be a parameter.
    bool encode_stringize(DefinitionScan &scan, char *token, char **cursor);
    bool parse_parameter_list(DefinitionScan &scan);
    bool parse_replacement(DefinitionScan &scan, const char *name);
    /// Reads the rest of a #define line (after "define") and installs the macro; false when
    /// the definition is refused (reported; the tables are unchanged).
    bool parse_define();
    /// Reads the rest of an #undef line and updates both tables.
    void process_undef();
    // ---- macros/macro_expansion.cpp
    int expansion_depth = 0;  ///< entries on expansion_stack
    const char *expansion_name = nullptr;  ///< outermost macro of the call (its name in the tables), for messages
    int call_nesting = 0;  ///< expand_one_macro calls open
    WorkBlock * work_blocks = nullptr;  ///< working buffers still allocated
    WorkBlock * spare_blocks[SPARE_WORK_BLOCKS]{};  ///< freed large buffers kept for reuse
    int spare_count = 0;  ///< entries in spare_blocks
    int argument_blocks_held = 0;  ///< argument blocks of the calls being expanded
    char * token_scratch = nullptr;  ///< TOKEN_SCRATCH_SIZE bytes, from the first call on until the run ends
    bool spare_size(int size);
    char *work_alloc(int size);
    void work_free(void *data);
    char *work_shrink(char *data, int size);
    /// Frees every working buffer and forgets the expansion under way.
    void reset_macro_expansion();
    int byte_of(int c);
    bool is_blank(int c);
    Output output_over(char *start, char *end);
    void put_bytes(Output &o, const char *bytes, size_t length);
    void put_byte(Output &o, int c);
    TokenKind copy_token(Output &o, int first);
    void drop_no_expand(Output &o, char *token);
    int next_pushed_char(PushedText &t);
    InputSource *open_text(const char *text);
    void close_text(InputSource *source);
    int parameter_count(const MacroDefinition *definition);
    int take_index(PushedText &t, const Arguments &args);
    int take_parameter_use(PushedText &t, const Arguments &args);
    int skip_call_space(Output *o);
    MacroDefinition *find_call(Output *o);
    /// The macro the identifier in identifier_buffer calls here, or null (no macro, or a
    /// function-like one not followed by "("). White space skipped after a function-like
    /// name leaves one blank at *output_cursor when a cursor and its end are given.
    MacroDefinition *find_macro_call(char **output_cursor = nullptr, char *output_end = nullptr);
    /// Pops every text source above the file source.
    void discard_pending_sources();
    int collect_one_argument(int c, Output &area, Output &call_text, bool variadic);
    bool collect_arguments(const MacroDefinition *definition, Arguments &args);
    void free_arguments(Arguments &args);
    bool is_one_string_literal(const char *s);
    void stringize_argument(Output &o, const char *argument);
    char *copy_reader_tokens(Output &o);
    void check_pasted_token(const char *text);
    void paste_tokens(PushedText &pushed, const Arguments &args, Output &o, LastToken &last);
    char *substitute_parameters(const MacroDefinition *definition, const Arguments &args, char *out, char *out_end);
    char *expand_arguments(const MacroDefinition *definition, const Arguments &args, const char *text, char *out, char *out_end);
    bool on_expansion_stack(const MacroDefinition *definition);
    char *rescan_text(const MacroDefinition *definition, const char *text, char *out, char *out_end);
    char *expand_one_macro_body(const MacroDefinition *definition, char *out, char *out_end);
    char *expand_one_macro(const MacroDefinition *definition, char *out, char *out_end);
    /// Expands the call whose name was just read into buffer (plain text, at most up to
    /// buffer_end, NUL included); returns the position of the terminating NUL.
    char *expand_macro_call(MacroDefinition *definition, char *buffer, char *buffer_end);
    /// A call of a macro whose replacement is a plain constant (`-DA=5`), read as the
    /// operand: the constant goes to `token` (up to `limit`, NUL included, token_cursor on
    /// its NUL) as read_token would leave it, and the name counts as known, with no text
    /// pushed to be read again. False, and nothing done, for any other macro, and while
    /// errors go to the log: there a message right after the operand (`#if 1 A`) names
    /// the macro whose text it came from, so that text is expanded and read as ever.
    bool take_plain_constant(const MacroDefinition *definition, char *token, char *limit);
    /// Whether a plain constant is read as the operand itself: always, except while errors
    /// go to the log (take_plain_constant says why).
    bool plain_constants_taken() const { return !(opt.log_to_file && !opt.errors_suppressed); }

};
