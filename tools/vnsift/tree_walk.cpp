// The walk of a directory named with -r (see tree_walk.h). Each directory is read into a
// listing of the entries that matter, put in the order their paths take (a subdirectory
// by its name followed by the separator, which its files' paths hold there), and the walk
// goes down through the listings as a stack, one level for each directory it is inside.
// With threads, the directories below one the walk comes to unread are read ahead, a level
// of them at a time side by side, within a budget of entries.
#include "tools/vnsift/tree_walk.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string_view>

#include "tools/vnsift/side_by_side.h"

namespace fs = std::filesystem;

namespace {

/// The marks of the entries of a listing.
enum class Mark : char { SUBDIRECTORY, SOURCE, SOURCE_LINK, UNREADABLE };

struct Entry {
    Mark mark;
    std::string name;
    std::error_code error;  ///< why, of an UNREADABLE entry
};

/// The separator the walk puts between a directory's path and a name ('\\' on Windows).
constexpr int SEPARATOR = static_cast<unsigned char>(fs::path::preferred_separator);

/// The byte of an entry's place in the order at `at`: its name's, then for a
/// subdirectory the separator that its files' paths have after it; -1 past its end.
int byte_of(const Entry &e, size_t at) {
    if (at < e.name.size()) return static_cast<unsigned char>(e.name[at]);
    return at == e.name.size() && e.mark == Mark::SUBDIRECTORY ? SEPARATOR : -1;
}

/// Whether what `a` gives comes before what `b` gives in the byte order of the paths:
/// "a-b/c.h", "a.h", "a/b.h", "a0.h" ('-' < '.' < '/' < '0'), a subdirectory's files
/// together where its name and a separator would sort. A name holds no separator, so
/// the first byte where the two differ decides.
bool comes_before(const Entry &a, const Entry &b) {
    const size_t common = std::min(a.name.size(), b.name.size());
    if (int c = std::memcmp(a.name.data(), b.name.data(), common)) return c < 0;
    return byte_of(a, common) < byte_of(b, common);
}

}  // namespace

/// A directory as read: its entries that matter, in the order of the walk, and whether
/// reading it failed after them; and of each subdirectory, its listing, read ahead or
/// still to be read, until the walk goes down into it.
struct TreeWalk::Listing {
    std::string dir;
    std::vector<Entry> entries;
    std::error_code failure;  ///< reading the directory itself failed
    bool read = false;
    std::vector<std::unique_ptr<Listing>> subdirectories;  ///< in order
};

/// A directory the walk is inside: its listing and how far the walk is through it.
struct TreeWalk::Level {
    std::unique_ptr<Listing> listing;
    std::string dir_part;  ///< its path ended by a separator, the start of its files' paths
    size_t at = 0;         ///< its next entry
    size_t next_subdirectory = 0;
};

/// Reads the directory of `listing` and puts its entries in order. The type comes with
/// the directory entry: no file is looked up unless it is a link or the directory does
/// not tell the type. A link that leads nowhere is passed over, as a link to a directory is.
void TreeWalk::read_listing(Listing &listing) const {
    const auto keep = [&listing](Mark mark, const fs::path &path, std::error_code why = {}) {
        listing.entries.push_back(Entry{mark, path.filename().string(), why});
    };
    std::error_code &ec = listing.failure;
    fs::directory_iterator it(fs::path(listing.dir), ec);
    for (fs::directory_iterator end; !ec && it != end; it.increment(ec)) {
        std::error_code type_ec;
        bool link = it->is_symlink(type_ec);
        if (!type_ec && !link && it->is_directory(type_ec)) {
            keep(Mark::SUBDIRECTORY, it->path());
            continue;
        }
        if (type_ec) {
            keep(Mark::UNREADABLE, it->path(), type_ec);
            continue;
        }
        if (!has_source_extension(it->path(), extensions)) continue;
        bool regular = it->is_regular_file(type_ec);
        if (type_ec && type_ec != std::errc::no_such_file_or_directory) {
            keep(Mark::UNREADABLE, it->path(), type_ec);
            continue;
        }
        if (!regular) continue;
        keep(link ? Mark::SOURCE_LINK : Mark::SOURCE, it->path());
    }
    std::sort(listing.entries.begin(), listing.entries.end(), comes_before);
}

bool has_source_extension(const fs::path &p, const std::vector<std::string> &extensions) {
    std::string ext = p.extension().string();
    if (ext.size() < 2) return false;
    ext.erase(0, 1);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return std::find(extensions.begin(), extensions.end(), ext) != extensions.end();
}

TreeWalk::TreeWalk(const std::string &top_dir, const std::vector<std::string> &exts, SideBySide &side_by_side)
    : extensions(exts), threads(side_by_side), top(top_dir) {}

TreeWalk::~TreeWalk() = default;

void TreeWalk::read_from(std::vector<Listing *> level) {
    // The directories of `level` and those below them level by level, a few at a time side
    // by side, until READ_AHEAD_ENTRIES entries are read or the tree below them is; with one
    // thread, the first alone. The others stay to be read when the walk comes to them.
    if (!threads.shared()) level.resize(1);
    size_t entries = 0;
    while (!level.empty()) {
        std::vector<Listing *> below;
        for (size_t first = 0; first < level.size(); first += READ_AHEAD_DIRECTORIES) {
            const size_t end = std::min(level.size(), first + READ_AHEAD_DIRECTORIES);
            threads.run(first, end, 1, [&](size_t i) { read_listing(*level[i]); });
            for (size_t i = first; i < end; ++i) {
                Listing &listing = *level[i];
                listing.read = true;
                entries += listing.entries.size();
                const fs::path dir(listing.dir);
                for (const Entry &entry : listing.entries) {
                    if (entry.mark != Mark::SUBDIRECTORY) continue;
                    auto sub = std::make_unique<Listing>();
                    sub->dir = (dir / entry.name).string();
                    below.push_back(sub.get());
                    listing.subdirectories.push_back(std::move(sub));
                }
            }
            if (!threads.shared() || entries >= READ_AHEAD_ENTRIES) return;
        }
        level.swap(below);
    }
}

bool TreeWalk::next(size_t most, const FoundSource &found, bool &trouble) {
    const auto unreadable = [&trouble](const std::string &path, const char *what, const std::error_code &why) {
        std::fprintf(stderr, "vnsift: %s: Error: cannot read%s: %s\n", path.c_str(), what, why.message().c_str());
        trouble = true;
    };
    const auto go_into = [this](std::unique_ptr<Listing> listing) {
        auto level = std::make_unique<Level>();
        level->dir_part = (fs::path(listing->dir) / "").string();  // (dir / "") + name is dir / name
        level->listing = std::move(listing);
        levels.push_back(std::move(level));
    };
    if (!started) {
        started = true;
        auto listing = std::make_unique<Listing>();
        listing->dir = top;
        read_from({listing.get()});
        go_into(std::move(listing));
    }
    size_t passed = 0;
    while (!levels.empty()) {
        Level &level = *levels.back();
        Listing &listing = *level.listing;
        if (level.at == listing.entries.size()) {
            if (listing.failure) {
                unreadable(listing.dir, " the directory", listing.failure);
                // What a listing gave before it failed was gone through.
                if (listing.entries.empty()) missed_.push_back(listing.dir);
            }
            levels.pop_back();
            continue;
        }
        if (passed == most) return true;
        const Entry &entry = listing.entries[level.at++];
        switch (entry.mark) {
        case Mark::SUBDIRECTORY: {
            std::vector<std::unique_ptr<Listing>> &subs = listing.subdirectories;
            const size_t k = level.next_subdirectory++;
            if (!subs[k]->read) {
                // It and the subdirectories after it that are not read yet, as one level.
                std::vector<Listing *> ahead;
                for (size_t i = k; i < subs.size() && ahead.size() < READ_AHEAD_DIRECTORIES && !subs[i]->read; ++i)
                    ahead.push_back(subs[i].get());
                read_from(std::move(ahead));
            }
            // (`level` and `listing` are not used once `levels` grows.)
            go_into(std::move(subs[k]));
            break;
        }
        case Mark::UNREADABLE:
            missed_.push_back((fs::path(listing.dir) / entry.name).string());
            unreadable(missed_.back(), "", entry.error);
            break;
        case Mark::SOURCE:
        case Mark::SOURCE_LINK:
            found(level.dir_part, entry.name.c_str(), entry.mark == Mark::SOURCE_LINK);
            ++passed;
            break;
        }
    }
    return false;
}
