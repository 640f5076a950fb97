// The walk of a directory named with -r (see tree_walk.h). A directory is read into a
// listing of the entries that matter; the listings are then gone through in the order of
// one thread's walk, which takes the directories last found first. With several threads
// the listings of one level of the tree are read side by side before the next level.
#include "tools/vnsift/tree_walk.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "tools/vnsift/side_by_side.h"

namespace fs = std::filesystem;

namespace {

bool has_extension(const fs::path &p, const std::vector<std::string> &extensions) {
    std::string ext = p.extension().string();
    if (ext.size() < 2) return false;
    ext.erase(0, 1);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return std::find(extensions.begin(), extensions.end(), ext) != extensions.end();
}

/// The marks of the entries of a listing.
constexpr char SUBDIRECTORY = 'd', SOURCE = 's', SOURCE_LINK = 'l', UNREADABLE = 'u';

/// A directory as read: its entries that matter, in the order read, each a mark, its name
/// and a NUL (a name holds no NUL), so that the listings of a large tree held together
/// take little more than their names; and whether reading it failed after them.
struct Listing {
    std::string dir;
    std::string entries;
    std::vector<std::error_code> errors;  ///< why, of each UNREADABLE entry in order
    std::error_code failure;              ///< reading the directory itself failed
    size_t first_child = 0;               ///< the listing of its first subdirectory; the others follow
};

/// Reads the directory of `listing`. The type comes with the directory entry: no file is
/// looked up unless it is a link or the directory does not tell the type. A link that
/// leads nowhere is passed over, as a link to a directory is.
void read_listing(Listing &listing, const std::vector<std::string> &extensions) {
    const auto keep = [&listing](char mark, const fs::path &path) {
        listing.entries.push_back(mark);
        listing.entries += path.filename().string();
        listing.entries.push_back('\0');
    };
    std::error_code &ec = listing.failure;
    fs::directory_iterator it(fs::path(listing.dir), ec);
    for (fs::directory_iterator end; !ec && it != end; it.increment(ec)) {
        std::error_code type_ec;
        bool link = it->is_symlink(type_ec);
        if (!type_ec && !link && it->is_directory(type_ec)) {
            keep(SUBDIRECTORY, it->path());
            continue;
        }
        if (type_ec) {
            keep(UNREADABLE, it->path());
            listing.errors.push_back(type_ec);
            continue;
        }
        if (!has_extension(it->path(), extensions)) continue;
        bool regular = it->is_regular_file(type_ec);
        if (type_ec && type_ec != std::errc::no_such_file_or_directory) {
            keep(UNREADABLE, it->path());
            listing.errors.push_back(type_ec);
            continue;
        }
        if (!regular) continue;
        keep(link ? SOURCE_LINK : SOURCE, it->path());
    }
}

/// The subdirectories of `listing`, in order, as listings of their own at the end of `all`.
void add_children(std::vector<Listing> &all, size_t listing) {
    std::vector<Listing> children;
    const Listing &parent = all[listing];
    const fs::path dir(parent.dir);
    for (size_t at = 0; at < parent.entries.size(); at = parent.entries.find('\0', at) + 1) {
        if (parent.entries[at] != SUBDIRECTORY) continue;
        children.emplace_back();
        children.back().dir = (dir / (parent.entries.c_str() + at + 1)).string();
    }
    // (`parent` is not used once `all` grows.)
    all[listing].first_child = all.size();
    for (Listing &child : children) all.push_back(std::move(child));
}

}  // namespace

void walk_tree(const std::string &top, const std::vector<std::string> &extensions, SideBySide &threads,
               const std::function<void(const std::string &dir, const char *name, bool link)> &found, bool &trouble) {
    const auto unreadable = [&trouble](const std::string &path, const char *what, const std::error_code &why) {
        std::fprintf(stderr, "vnsift: %s: Error: cannot read%s: %s\n", path.c_str(), what, why.message().c_str());
        trouble = true;
    };
    std::vector<Listing> all(1);
    all[0].dir = top;
    // One thread reads a directory when the walk comes to it; more read a level at a time
    // ahead of it. Either way the walk then goes through the listings in the same order.
    const bool ahead = threads.shared();
    for (size_t begin = 0; ahead && begin < all.size();) {
        const size_t end = all.size();
        threads.run(begin, end, 1, [&](size_t i) { read_listing(all[i], extensions); });
        for (size_t i = begin; i < end; ++i) add_children(all, i);
        begin = end;
    }
    std::vector<size_t> pending{0};
    while (!pending.empty()) {
        const size_t index = pending.back();
        pending.pop_back();
        if (!ahead) {
            read_listing(all[index], extensions);
            add_children(all, index);
        }
        Listing &listing = all[index];
        const fs::path dir(listing.dir);
        // (dir / "") + name is dir / name: the separator is put in once for the directory.
        const std::string dir_part = (dir / "").string();
        size_t child = listing.first_child;
        size_t error = 0;
        for (size_t at = 0; at < listing.entries.size(); at = listing.entries.find('\0', at) + 1) {
            const char mark = listing.entries[at];
            const char *name = listing.entries.c_str() + at + 1;
            if (mark == SUBDIRECTORY)
                pending.push_back(child++);
            else if (mark == UNREADABLE)
                unreadable((dir / name).string(), "", listing.errors[error++]);
            else
                found(dir_part, name, mark == SOURCE_LINK);
        }
        if (listing.failure) unreadable(listing.dir, " the directory", listing.failure);
        // What has been gone through is let go.
        std::string().swap(listing.entries);
        std::vector<std::error_code>().swap(listing.errors);
    }
}
