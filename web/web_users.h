#pragma once
// The users of the browser gateway: a text file of the installation, one
// user a line, "NAME:HASH" with the Argon2id hash of the password. Only its
// owner may read or write it (0600); the gateway refuses a file that others
// could read or change, or that is a link, and the users of zpctl web-user
// never leave it half-written.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zp::web {

inline constexpr const char* kUsersFileName = "zpweb.users";

struct WebUser {
    std::string name;
    std::string hash;
    friend bool operator==(const WebUser&, const WebUser&) = default;
};

// A user name: 1 to 32 letters, digits, ".", "_" or "-", starting with a
// letter or a digit. It becomes the operator's name in the suite, so it
// holds nothing a log line or the environment could misread.
bool validUserName(std::string_view name);

// The users of the file's text; a std::runtime_error naming the line for a
// line that is not "NAME:HASH" or repeats a name. Blank lines are skipped.
std::vector<WebUser> parseUsers(std::string_view text);
std::string formatUsers(const std::vector<WebUser>& users);

// The users file of an installation.
std::filesystem::path usersFileOf(const std::filesystem::path& installation);

// The users in the file, none when it is missing. A std::runtime_error for a
// link, anything but a regular file, a file of another user or one that
// group or others may read or write, and for a file over 1 MiB.
std::vector<WebUser> readUsersFile(const std::filesystem::path& path);

// The user of that name in the file, if any.
std::optional<WebUser> findUser(const std::filesystem::path& path, std::string_view name);

// Changes the file as one step: under a lock that other changes wait for,
// the users are read again, `change` edits them, and the file is written
// whole beside its name and renamed into place, readable by its owner only.
// Nothing is written when `change` throws.
void changeUsersFile(const std::filesystem::path& path, const std::function<void(std::vector<WebUser>&)>& change);

}  // namespace zp::web
