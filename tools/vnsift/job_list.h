// The files of one invocation, in the order they are filtered, held compactly. A tree
// rewritten in place gives tens of thousands of them, and a path each, allocated on its
// own, cost about a tenth of a kilobyte a file: here the files of one directory share
// their directory's part of the path, stored once, and each file costs its name and a
// few words (and the path of its result, where that is a file of its own). A Job, with
// its names as strings, is made when a file is taken up.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tools/vnsift/cli.h"

class JobList {
public:
    /// Adds a file whose path is `dir` followed by `name`: `dir` is the path of the
    /// directory a walk found it in, with its separator at the end (empty for a file named
    /// as it is, whose whole path is `name` then). The files of one directory are added
    /// one after the other, which keeps one copy of its path. `tree` is the -r directory
    /// it was found under (an index; -1 when named itself), `link` that it is a symbolic
    /// link. Its job shows it by its path and writes to standard output until told otherwise.
    void add(std::string_view dir, std::string_view name, int tree = -1, bool link = false);

    size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }

    /// The job, its names as strings.
    Job at(size_t i) const;
    /// The path of its file.
    std::string input(size_t i) const;
    /// Writes the path of its file into `path` (which keeps its room from call to call).
    void input_into(size_t i, std::string &path) const;
    int tree(size_t i) const { return entries_[i].tree; }
    bool link(size_t i) const { return (entries_[i].flags & LINK) != 0; }

    /// How messages name it.
    std::string display(size_t i) const;
    /// As Job's setters and constructor.
    void set_display(size_t i, const std::string &shown);
    void set_output(size_t i, const std::string &output);
    void set_label(size_t i, const std::string &label);

    /// Keeps the files `keep` marks, in their order; the others are gone.
    void keep_only(const std::vector<bool> &keep);

private:
    /// No directory part: the name is the whole path.
    static constexpr std::uint32_t NO_DIR = UINT32_MAX;
    static constexpr unsigned char LINK = 1, OUTPUT_IS_INPUT = 2;
    /// The most files a list holds: their places in it are counted in 32 bits, one value kept.
    static constexpr size_t MAX_FILES = UINT32_MAX - 1;

    /// The names of a job that differ from its path.
    struct Names {
        std::string display;  ///< empty: the path
        std::string label;    ///< --diff's label
    };
    /// Where a job's result goes when that is neither standard output nor its own file: a
    /// path kept in the blocks of names, from `at` of names_[block]. --output-dir gives
    /// every file one, which as a string of its own beside the job's other names took
    /// about a tenth of a kilobyte a file.
    struct OutputPlace {
        std::uint32_t block = 0, at = NO_OUTPUT;
    };
    static constexpr std::uint32_t NO_OUTPUT = UINT32_MAX;
    struct Entry {
        std::uint32_t block, at;     ///< where its name, ended by a NUL, is: names_[block], from at
        std::uint32_t dir;           ///< its directory's part of the path, in dirs_; NO_DIR: none
        std::uint32_t names;         ///< 1 + its record in apart_; 0: none
        std::int32_t tree;           ///< the -r directory it was found under; -1: named itself
        unsigned char flags;         ///< LINK, OUTPUT_IS_INPUT
    };

    std::string_view dir_of(const Entry &e) const { return e.dir == NO_DIR ? std::string_view() : dirs_[e.dir]; }
    const char *name_of(const Entry &e) const { return names_[e.block].data() + e.at; }
    Names &names_of(size_t i);
    /// Keeps `text` and its NUL in the blocks of names; where it is.
    std::pair<std::uint32_t, std::uint32_t> keep_text(std::string_view text);

    /// The room of a block of names: names are added to the last block while they fit in
    /// its room, so that no block is ever moved, and a longer one has a block of its own.
    static constexpr size_t NAME_BLOCK = 64 * 1024;

    // The list grows in steps of fixed size, never copied to a larger place: no moment
    // holds it twice.
    std::deque<Entry> entries_;
    std::vector<std::string> names_;  ///< blocks of names, each ended by a NUL
    std::vector<std::string> dirs_;  ///< the directories' parts of the paths
    std::vector<Names> apart_;
    /// Of each file, where its result goes (OutputPlace); empty until some file has such a
    /// place, and from then one for each file.
    std::vector<OutputPlace> outputs_;
};
