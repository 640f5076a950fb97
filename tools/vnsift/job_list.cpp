// The compact list of an invocation's files (see job_list.h).
#include "tools/vnsift/job_list.h"

#include <algorithm>
#include <stdexcept>

// Only the last block is tried, so room left in earlier ones stays unused. A block is filled
// within its reserved capacity, and the extra byte is for the NUL that lets at() read an output
// back as a C string. With 10 bytes in the block, "a.h" gets offset 10 and leaves 14.
std::pair<std::uint32_t, std::uint32_t> JobList::keep_text(std::string_view text) {
    if (names_.empty() || names_.back().capacity() - names_.back().size() < text.size() + 1) {
        if (names_.size() >= UINT32_MAX) throw std::length_error("too many files");
        names_.emplace_back();
        names_.back().reserve(std::max(NAME_BLOCK, text.size() + 1));
    }
    std::string &block = names_.back();
    // NO_OUTPUT as an offset means that no output is set, so no real text may start there.
    if (block.size() >= NO_OUTPUT) throw std::length_error("too long a name");
    const std::pair<std::uint32_t, std::uint32_t> where{static_cast<std::uint32_t>(names_.size() - 1),
                                                        static_cast<std::uint32_t>(block.size())};
    block.append(text);
    block.push_back('\0');
    return where;
}

void JobList::add(std::string_view dir, std::string_view name, int tree, bool link) {
    if (entries_.size() >= MAX_FILES) throw std::length_error("too many files");
    const auto [block, at] = keep_text(name);
    Entry e{block, at, NO_DIR, 0, tree, static_cast<unsigned char>(link ? LINK : 0)};
    if (!dir.empty()) {
        // Only the directory added last is compared: files added in the order a/, a/, b/, a/ get
        // the indexes 0, 0, 1, 2, with a/ stored twice.
        if (dirs_.empty() || dirs_.back() != dir) {
            if (dirs_.size() >= NO_DIR) throw std::length_error("too many directories");
            dirs_.emplace_back(dir);
        }
        e.dir = static_cast<std::uint32_t>(dirs_.size() - 1);
    }
    entries_.push_back(e);
    // Once outputs_ is in use it runs parallel to entries_, so a new file needs its empty place.
    if (!outputs_.empty()) outputs_.emplace_back();
}

// A name equal to the input path is not stored; clearing an earlier one makes display() fall back
// to the path.
void JobList::set_display(size_t i, const std::string &shown) {
    if (shown != input(i))
        names_of(i).display = shown;
    else if (entries_[i].names)
        apart_[entries_[i].names - 1].display.clear();
}

std::string JobList::display(size_t i) const {
    const Entry &e = entries_[i];
    if (e.names && !apart_[e.names - 1].display.empty()) return apart_[e.names - 1].display;
    return input(i);
}

JobList::Names &JobList::names_of(size_t i) {
    Entry &e = entries_[i];
    // The index is kept plus one, as 0 means no record: the first record is apart_[0] and gives
    // names = 1.
    if (e.names == 0) {
        if (apart_.size() >= UINT32_MAX) throw std::length_error("too many files");
        apart_.emplace_back();
        e.names = static_cast<std::uint32_t>(apart_.size());
    }
    return apart_[e.names - 1];
}

void JobList::input_into(size_t i, std::string &path) const {
    const Entry &e = entries_[i];
    path.assign(dir_of(e));
    path.append(name_of(e));
}

std::string JobList::input(size_t i) const {
    std::string path;
    input_into(i, path);
    return path;
}

Job JobList::at(size_t i) const {
    const Entry &e = entries_[i];
    std::string path = input(i);
    const Names *names = e.names ? &apart_[e.names - 1] : nullptr;
    std::string shown = names && !names->display.empty() ? names->display : path;
    std::string output;
    if (e.flags & OUTPUT_IS_INPUT)
        output = path;
    else if (!outputs_.empty() && outputs_[i].at != NO_OUTPUT)
        output = names_[outputs_[i].block].data() + outputs_[i].at;
    // The path is moved last, after the display name and the output have taken their copies.
    Job job(std::move(path), std::move(shown), std::move(output));
    if (names) job.set_label(names->label);
    return job;
}

void JobList::set_output(size_t i, const std::string &output) {
    Entry &e = entries_[i];
    // An output equal to the input costs one flag and no text.
    const bool is_input = !output.empty() && output == input(i);
    e.flags = static_cast<unsigned char>(is_input ? e.flags | OUTPUT_IS_INPUT : e.flags & ~OUTPUT_IS_INPUT);
    if (!is_input && !output.empty()) {
        // A place set again takes new room: each is set once in practice.
        if (outputs_.empty()) outputs_.resize(entries_.size());
        const auto [block, at] = keep_text(output);
        outputs_[i] = OutputPlace{block, at};
    } else if (!outputs_.empty()) {
        outputs_[i] = OutputPlace{};
    }
}

void JobList::set_label(size_t i, const std::string &label) {
    if (!label.empty() || entries_[i].names) names_of(i).label = label;
}

// Kept files close up in order: with keep = {1, 0, 1}, entry 2 moves to slot 1. `keep` needs a
// value for each entry. Names, directories and records stay where they are, so the indexes in the
// moved entries still hold.
void JobList::keep_only(const std::vector<bool> &keep) {
    const bool places = !outputs_.empty();
    size_t kept = 0;
    for (size_t i = 0; i < entries_.size(); ++i)
        if (keep[i]) {
            // Copied first, because the next line advances `kept`.
            if (places) outputs_[kept] = outputs_[i];
            entries_[kept++] = entries_[i];
        }
    entries_.resize(kept);
    entries_.shrink_to_fit();
    if (places) {
        outputs_.resize(kept);
        outputs_.shrink_to_fit();
    }
}
