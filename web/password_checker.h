#pragma once
// Password checks away from the gateway's event loop: one takes a tenth of
// a second and 64 MiB, and the terminals of everyone else must not wait for
// it. A few worker threads take the checks in turn; at most `queueLimit`
// wait, so that a flood of logins cannot pile up memory or time.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zp::web {

struct PasswordVerdict {
    enum class Kind { accepted, wrongPassword, unknownUser, usersFileUnusable } kind;
    std::string detail;      // why the users file cannot be used
    std::string credential;  // of an accepted login: a digest of the user's password hash
};

class PasswordChecker {
public:
    using Done = std::function<void(PasswordVerdict)>;

    PasswordChecker(std::size_t workers, std::size_t queueLimit);
    ~PasswordChecker();
    // Drops the checks that wait and waits for those under way.
    void shutdown();
    PasswordChecker(const PasswordChecker&) = delete;
    PasswordChecker& operator=(const PasswordChecker&) = delete;

    // Checks `password` for `name` against the users file; `done` runs on a
    // worker thread (post it to where it belongs). False, and nothing done,
    // when too many checks are waiting. The password is wiped from memory
    // once checked.
    bool check(std::filesystem::path usersFile, std::string name, std::string password, Done done);

private:
    struct Job {
        std::filesystem::path usersFile;
        std::string name;
        std::string password;
        Done done;
    };
    void work();

    std::size_t queueLimit_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> jobs_;
    bool stopping_ = false;
    std::vector<std::thread> workers_;
};

// The check itself, on the calling thread.
PasswordVerdict checkPassword(const std::filesystem::path& usersFile, const std::string& name,
                              const std::string& password);

}  // namespace zp::web
