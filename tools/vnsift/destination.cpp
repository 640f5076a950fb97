// Opening, putting in place and abandoning the result files of the tool (see destination.h).
#include "tools/vnsift/destination.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "tools/vnsift/messages.h"

namespace fs = std::filesystem;

bool Destination::open(const std::string &path, std::string &error) {
    abandon();
    directory_message.clear();
    existed = follow_links(path, target, before);
    if (target.empty()) {
        error = std::strerror(errno);
        return false;
    }
    if (existed && !before.regular) {
        // A device, a FIFO or a terminal takes the bytes as they come; renaming a file over
        // it would put a file in its place. (A directory refuses to be opened.)
        out = open_as_it_is(target);
        if (!out) {
            error = std::strerror(errno);
            return false;
        }
        is_direct = true;
        return true;
    }
    fs::path dir = fs::path(target).parent_path();
    if (dir.empty()) dir = ".";
    out = create_unique_file(dir.string(), ".vnsift-", temporary);
    // The directories of a new file are made when they are missing, not looked up for
    // every file of a tree.
    if (!out && (errno == ENOENT || errno == ENOTDIR)) {
        std::error_code ec;
        fs::create_directories(dir, ec);
        if (ec) {
            // Said as what it is: the directory that could not be made, and why.
            directory_message = directory_failure(dir, ec);
            error = ec.message();
            temporary.clear();
            return false;
        }
        out = create_unique_file(dir.string(), ".vnsift-", temporary);
    }
    if (!out) {
        error = std::strerror(errno);
        temporary.clear();
        return false;
    }
    hold.take(temporary);
    // Written in large pieces, like standard output.
    std::setvbuf(out, nullptr, _IONBF, 0);
    return true;
}

bool Destination::commit(const std::string &backup, std::string &error, bool &backup_exists) {
    backup_exists = false;
    if (!out) {
        error = std::strerror(EBADF);
        return false;
    }
    if (!is_direct) {
        if (existed)
            keep_attributes(out, before);
        else
            default_permissions(out);
    }
    bool ok = !std::ferror(out) && std::fflush(out) == 0;
    if (std::fclose(out) != 0) ok = false;
    out = nullptr;
    if (!ok) {
        error = std::strerror(errno);
        abandon();
        return false;
    }
    if (is_direct) return true;
    if (!backup.empty() && !keep_original_as(target, backup)) {
        if (errno == EEXIST)
            backup_exists = true;
        else
            error = std::strerror(errno);
        abandon();
        return false;
    }
    if (!replace_file(temporary, target)) {
        error = std::strerror(errno);
        // The backup is a second name of the original, which stays where it was.
        if (!backup.empty()) std::remove(backup.c_str());
        abandon();
        return false;
    }
    hold.release();
    temporary.clear();
    return true;
}

void Destination::abandon() {
    if (out) std::fclose(out);
    out = nullptr;
    if (!temporary.empty()) std::remove(temporary.c_str());
    temporary.clear();
    hold.release();
    is_direct = false;
}

bool write_whole_file(const std::string &path, const std::string &text) {
    Destination destination;
    std::string error;
    bool backup_exists;
    bool ok = destination.open(path, error) &&
              std::fwrite(text.data(), 1, text.size(), destination.stream()) == text.size() &&
              destination.commit("", error, backup_exists);
    if (!ok) {
        if (error.empty()) error = std::strerror(errno);
        if (!destination.directory_message.empty())
            std::fputs(destination.directory_message.c_str(), stderr);
        else
            std::fprintf(stderr, "vnsift: %s: Error: cannot write: %s\n", path.c_str(), error.c_str());
        destination.abandon();
    }
    return ok;
}
