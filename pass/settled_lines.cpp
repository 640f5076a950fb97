// The lines of a condition settled in part (-S): the dispatcher reads the directive's lines
// as they stand from here, and where it rewrote the condition the verdict writes the line
// with its new condition in place of the kept lines. Everything around the condition keeps
// its bytes: `  #if defined(A) && X /* x */` with A defined is `  #if X /* x */`.
#include <cstring>
#include <string>

#include "pass/run.h"

bool Run::directive_source_text(std::string &into) {
    into.clear();
    if (quiet_line_hash) {
        into.assign(quiet_line_hash, static_cast<size_t>(quiet_line_end - quiet_line_hash));
        return true;
    }
    if (!collecting_directive || !pass_source || !directive_hash) return false;
    // The kept lines as copy_kept_lines writes them.
    into += directive_hash;
    for (TextBlock *block = pass_source->blocks; (block = next_kept_block(block));) into += block->text;
    return true;
}

int Run::take_condition_rewrite() {
    const int pending = condition_rewrite.pending ? 1 : 0;
    condition_rewrite.pending = false;
    return pending;
}

/// The directive's lines with the condition's bytes replaced; false when the rewrite does
/// not fit them (the lines are then written as they are, which means the same).
static bool with_rewritten_condition(std::string &line, const DirectiveRun::ConditionRewrite &rewrite) {
    if (rewrite.start < 0 || rewrite.start > rewrite.end || static_cast<size_t>(rewrite.end) > line.size())
        return false;
    line.replace(static_cast<size_t>(rewrite.start), static_cast<size_t>(rewrite.end - rewrite.start), rewrite.text);
    return true;
}

void Run::rewrite_kept_condition() {
    std::string &line = settled_line;
    line.assign(directive_hash);
    for (TextBlock *block = pass_source->blocks; (block = next_kept_block(block));) line += block->text;
    if (!with_rewritten_condition(line, condition_rewrite)) return;
    // The -C copy reads one physical line per block: a rewritten condition that still
    // spans lines (a kept part continued by a splice) is left as the lines were.
    const size_t line_end = line.find('\n');
    if (opt.strip_comments && line_end != std::string::npos && line_end + 1 != line.size()) return;
    TextBlock *first = pass_source->blocks;
    const long offset = directive_hash - first->text;
    // The text, its NUL and, for a last line without line end, the end marker behind it.
    const long needed = offset + static_cast<long>(line.size()) + 2;
    if (needed > pass_source->capacity) return;
    std::memcpy(directive_hash, line.data(), line.size());
    char *tail = directive_hash + line.size();
    tail[0] = 0;
    const bool open_last_line = line.empty() || line.back() != '\n';
    if (open_last_line) tail[1] = '\n';
    first->length = static_cast<int>(offset + static_cast<long>(line.size()) + (open_last_line ? 2 : 1));
    // The first block is all the kept lines now.
    pass_source->buffer = first->text;
}

void Run::put_rewritten_quiet_line(const char *hash, const char *end) {
    std::string &line = settled_line;
    line.assign(hash, static_cast<size_t>(end - hash));
    if (!with_rewritten_condition(line, condition_rewrite)) line.assign(hash, static_cast<size_t>(end - hash));
    out.put_bytes(line.data(), static_cast<int>(line.size()));
}
