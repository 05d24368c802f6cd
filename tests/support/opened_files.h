// What the start-up tests watch: the files opened in data/, and the names
// the pictures' files should have.
#pragma once

#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <string>
#include <vector>

// Files opened in data/ while it watches, in order: which pictures StartVideo
// tried, including those it could not read.
class OpenedFiles {
public:
    OpenedFiles() : fd_(inotify_init1(IN_NONBLOCK)) {
        if (fd_ < 0 || inotify_add_watch(fd_, "data", IN_OPEN) < 0) {
            ADD_FAILURE() << "cannot watch data/";
        }
    }
    ~OpenedFiles() { close(fd_); }
    OpenedFiles(const OpenedFiles&) = delete;
    OpenedFiles& operator=(const OpenedFiles&) = delete;

    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        alignas(inotify_event) char buffer[8192];
        ssize_t size;
        while ((size = read(fd_, buffer, sizeof buffer)) > 0) {
            for (char* at = buffer; at < buffer + size;) {
                const auto* event = reinterpret_cast<const inotify_event*>(at);
                if (event->len > 0 && (event->mask & IN_ISDIR) == 0) {
                    names.emplace_back(event->name);
                }
                at += sizeof(inotify_event) + event->len;
            }
        }
        return names;
    }

private:
    int fd_;
};

// File names of the pictures from load-order index first up to (not with) end.
std::vector<std::string> FileNames(int first, int end);
