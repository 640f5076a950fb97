// The compact list of an invocation's files (see job_list.h).
#include "tools/vnsift/job_list.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace {

/// Whether a1 followed by a2 comes before b1 followed by b2 in byte order, as the joined
/// strings would compare, without joining them.
bool joined_less(std::string_view a1, std::string_view a2, std::string_view b1, std::string_view b2) {
    // Files of two directories mostly part within the directories' paths.
    if (const size_t n = std::min(a1.size(), b1.size()))
        if (int c = std::memcmp(a1.data(), b1.data(), n)) return c < 0;
    const size_t a_length = a1.size() + a2.size(), b_length = b1.size() + b2.size();
    const size_t common = std::min(a_length, b_length);
    for (size_t at = 0; at < common;) {
        const std::string_view a = at < a1.size() ? a1.substr(at) : a2.substr(at - a1.size());
        const std::string_view b = at < b1.size() ? b1.substr(at) : b2.substr(at - b1.size());
        const size_t n = std::min({a.size(), b.size(), common - at});
        if (int c = std::memcmp(a.data(), b.data(), n)) return c < 0;
        at += n;
    }
    return a_length < b_length;
}

}  // namespace

std::pair<std::uint32_t, std::uint32_t> JobList::keep_text(std::string_view text) {
    if (names_.empty() || names_.back().capacity() - names_.back().size() < text.size() + 1) {
        if (names_.size() >= UINT32_MAX) throw std::length_error("too many files");
        names_.emplace_back();
        names_.back().reserve(std::max(NAME_BLOCK, text.size() + 1));
    }
    std::string &block = names_.back();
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
        if (dirs_.empty() || dirs_.back() != dir) {
            if (dirs_.size() >= NO_DIR) throw std::length_error("too many directories");
            dirs_.emplace_back(dir);
        }
        e.dir = static_cast<std::uint32_t>(dirs_.size() - 1);
    }
    entries_.push_back(e);
    if (!outputs_.empty()) outputs_.emplace_back();
}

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
    Job job(std::move(path), std::move(shown), std::move(output));
    if (names) job.set_label(names->label);
    return job;
}

void JobList::set_output(size_t i, const std::string &output) {
    Entry &e = entries_[i];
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

void JobList::sort_by_path(size_t begin, size_t end) {
    // The order is found on keys side by side in one block, each the file's two pieces of
    // path and its place, which the comparisons read without going through the list; the
    // files are then moved into that order where they are.
    struct Key {
        const char *dir;
        const char *name;
        std::uint32_t dir_length;
        std::uint32_t index;
    };
    std::vector<Key> keys(end - begin);
    for (size_t i = begin; i < end; ++i) {
        const Entry &e = entries_[i];
        const std::string_view dir = dir_of(e);
        keys[i - begin] = Key{dir.data(), name_of(e), static_cast<std::uint32_t>(dir.size()), static_cast<std::uint32_t>(i - begin)};
    }
    std::sort(keys.begin(), keys.end(), [](const Key &a, const Key &b) {
        if (a.dir == b.dir) return std::strcmp(a.name, b.name) < 0;
        return joined_less(std::string_view(a.dir, a.dir_length), a.name, std::string_view(b.dir, b.dir_length), b.name);
    });
    // The file that belongs at begin + k is at keys[k].index: each cycle of that order is
    // gone round once, and a place filled is marked DONE.
    constexpr std::uint32_t DONE = UINT32_MAX;
    const bool places = !outputs_.empty();
    for (size_t k = 0; k < keys.size(); ++k) {
        if (keys[k].index == DONE) continue;
        const Entry first = entries_[begin + k];
        const OutputPlace first_place = places ? outputs_[begin + k] : OutputPlace{};
        size_t at = k;
        while (keys[at].index != k) {
            const size_t from = keys[at].index;
            entries_[begin + at] = entries_[begin + from];
            if (places) outputs_[begin + at] = outputs_[begin + from];
            keys[at].index = DONE;
            at = from;
        }
        entries_[begin + at] = first;
        if (places) outputs_[begin + at] = first_place;
        keys[at].index = DONE;
    }
}

void JobList::keep_only(const std::vector<bool> &keep) {
    const bool places = !outputs_.empty();
    size_t kept = 0;
    for (size_t i = 0; i < entries_.size(); ++i)
        if (keep[i]) {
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
