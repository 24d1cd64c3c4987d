// zpctl web-user: the users of the browser gateway zpweb, kept in the
// installation's users file (see web/web_users.h). Passwords are read from
// the terminal without echo (asked twice), or as one line from standard
// input when it is not a terminal; never from the command line, where other
// users of the machine could read them.

#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <istream>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>

#include <sodium.h>

#include "tools/commands.h"
#include "web/password_hash.h"
#include "web/web_users.h"

namespace zp::tools {

namespace fs = std::filesystem;

namespace {

const char* const kUsage =
    "usage: zpctl web-user [-C DIR] add NAME      a new user of zpweb; the password is asked for\n"
    "       zpctl web-user [-C DIR] passwd NAME   a new password for the user\n"
    "       zpctl web-user [-C DIR] remove NAME   the user may no longer log in\n"
    "       zpctl web-user [-C DIR] list          the users, one a line\n"
    "\n"
    "The users of the browser gateway zpweb are kept in the file zpweb.users of the\n"
    "installation (the current directory, or -C DIR), readable by its owner only, with\n"
    "each password as an Argon2id hash. A password is asked for twice on the terminal,\n"
    "without echo; when standard input is not a terminal, its first line is the\n"
    "password (printf '%s\\n' \"$PASSWORD\" | zpctl web-user add NAME). A password is\n"
    "never taken from the command line. A name is 1 to 32 letters, digits, '.', '_'\n"
    "or '-'. A user removed, or whose password changed, is logged out of zpweb.\n";

// A line of the input with echo off while it is typed.
class EchoOff {
public:
    EchoOff() {
        if (::tcgetattr(STDIN_FILENO, &saved_) != 0) return;
        struct termios quiet = saved_;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        quiet.c_lflag |= ECHONL;
        active_ = ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
    }
    ~EchoOff() {
        if (active_) ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_);
    }
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;

private:
    struct termios saved_ {};
    bool active_ = false;
};

void wipe(std::string& secret) {
    if (!secret.empty()) sodium_memzero(secret.data(), secret.size());
    secret.clear();
}

std::optional<std::string> readLine(std::istream& in) {
    std::string line;
    if (!std::getline(in, line)) return std::nullopt;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

// The new password, or a reason to stop.
std::string askPassword(const std::string& name, std::istream& in, std::ostream& err) {
    const bool terminal = ::isatty(STDIN_FILENO) != 0;
    std::optional<std::string> first;
    if (terminal) {
        EchoOff quiet;
        err << "Password for " << name << ": " << std::flush;
        first = readLine(in);
        if (first) {
            err << "The same again: " << std::flush;
            std::optional<std::string> second = readLine(in);
            const bool same = second && *second == *first;
            if (second) wipe(*second);
            if (!same) {
                wipe(*first);
                throw std::runtime_error("the two passwords differ; nothing was changed");
            }
        }
    } else {
        first = readLine(in);
    }
    if (!first) throw std::runtime_error("no password was given; nothing was changed");
    const std::string why = web::whyPasswordRefused(*first);
    if (!why.empty()) {
        wipe(*first);
        throw std::runtime_error(why + "; nothing was changed");
    }
    return *first;
}

}  // namespace

int webUserCommand(const Args& givenArgs, std::istream& in, std::ostream& out, std::ostream& err) {
    if (asksForHelp(givenArgs)) {
        out << kUsage;
        return 0;
    }
    Args args = givenArgs;
    fs::path installation = ".";
    if (args.size() >= 2 && args[0] == "-C") {
        installation = args[1];
        args.erase(args.begin(), args.begin() + 2);
    }
    const auto usage = [&](const std::string& why) {
        err << "zpctl web-user: " << why << "\n" << kUsage;
        return 2;
    };
    if (args.empty()) return usage("add, passwd, remove or list?");
    const std::string verb = args[0];
    const bool takesName = verb == "add" || verb == "passwd" || verb == "remove";
    if (!takesName && verb != "list") return usage("unknown command \"" + verb + "\"");
    if (takesName && args.size() != 2)
        return usage(args.size() < 2 ? verb + " needs a NAME"
                                     : verb + " takes one NAME (a password is never given on the command line)");
    if (!takesName && args.size() != 1) return usage("list takes no NAME");
    if (!fs::is_regular_file(installation / "ZPD000"))
        throw std::runtime_error(installation.string() + " is no installation (it has no ZPD000)");
    const fs::path file = web::usersFileOf(installation);

    if (verb == "list") {
        for (const web::WebUser& user : web::readUsersFile(file)) out << user.name << "\n";
        return 0;
    }
    const std::string name = args[1];
    if (!web::validUserName(name))
        return usage("\"" + name + "\" is no user name: 1 to 32 letters, digits, '.', '_' or '-', the first a letter or digit");
    const auto present = [&](auto& users) {
        return std::find_if(users.begin(), users.end(), [&](const web::WebUser& u) { return u.name == name; });
    };
    if (verb == "remove") {
        web::changeUsersFile(file, [&](std::vector<web::WebUser>& users) {
            auto found = present(users);
            if (found == users.end()) throw std::runtime_error(name + " is not a user");
            users.erase(found);
        });
        out << "removed " << name << "\n";
        return 0;
    }
    // Asked before the password, so that nobody types one for nothing.
    {
        const std::vector<web::WebUser> users = web::readUsersFile(file);
        const bool exists = present(users) != users.end();
        if (verb == "add" && exists)
            throw std::runtime_error(name + " is a user already (zpctl web-user passwd " + name +
                                     " gives a new password)");
        if (verb == "passwd" && !exists) throw std::runtime_error(name + " is not a user (zpctl web-user add " + name + ")");
    }
    std::string password = askPassword(name, in, err);
    std::string hash = web::hashPassword(password);
    wipe(password);
    web::changeUsersFile(file, [&](std::vector<web::WebUser>& users) {
        auto found = present(users);
        if (verb == "add") {
            if (found != users.end()) throw std::runtime_error(name + " is a user already");
            users.push_back({name, hash});
        } else {
            if (found == users.end()) throw std::runtime_error(name + " is not a user");
            found->hash = hash;
        }
    });
    out << (verb == "add" ? "added " : "changed the password of ") << name << "\n";
    return 0;
}

}  // namespace zp::tools
