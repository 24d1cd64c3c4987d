/*
 * Runs password checks on worker threads fed from one queue. check adds a job and wakes a worker;
 * work takes it, calls checkPassword and hands the verdict to the job's callback. mutex_ guards
 * the queue and stopping_, and shutdown, also called by the destructor, ends the workers.
 */
#include "web/password_checker.h"

#include <sodium.h>

#include <exception>

#include "web/password_hash.h"
#include "web/web_users.h"

namespace zp::web {

PasswordVerdict checkPassword(const std::filesystem::path& usersFile, const std::string& name,
                              const std::string& password) {
    std::optional<WebUser> user;
    try {
        // A malformed name skips the lookup and is reported as unknownUser.
        if (validUserName(name)) user = findUser(usersFile, name);
    } catch (const std::exception& error) {
        checkAgainstNobody(password);
        return {PasswordVerdict::Kind::usersFileUnusable, error.what(), {}};
    }
    if (!user) {
        checkAgainstNobody(password);
        return {PasswordVerdict::Kind::unknownUser, {}, {}};
    }
    if (!passwordMatches(user->hash, password)) return {PasswordVerdict::Kind::wrongPassword, {}, {}};
    // The credential comes from the stored hash, so it changes when that hash does.
    return {PasswordVerdict::Kind::accepted, {}, tokenDigest(user->hash)};
}

PasswordChecker::PasswordChecker(std::size_t workers, std::size_t queueLimit) : queueLimit_(queueLimit) {
    initialiseCrypto();
    // At least one worker is started, or queued jobs would wait for ever.
    for (std::size_t i = 0; i < std::max<std::size_t>(workers, 1); ++i) workers_.emplace_back([this] { work(); });
}

PasswordChecker::~PasswordChecker() { shutdown(); }

void PasswordChecker::shutdown() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        // The callbacks of dropped jobs are not called.
        for (Job& job : jobs_) sodium_memzero(job.password.data(), job.password.size());
        jobs_.clear();
    }
    wake_.notify_all();
    // The joinable test lets the destructor repeat an earlier shutdown. A callback must not call
    // shutdown, since its thread would join itself.
    for (std::thread& worker : workers_)
        if (worker.joinable()) worker.join();
}

bool PasswordChecker::check(std::filesystem::path usersFile, std::string name, std::string password, Done done) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Only waiting jobs count: with 2 workers and a limit of 8, up to 10 checks can be
        // pending.
        if (stopping_ || jobs_.size() >= queueLimit_) {
            sodium_memzero(password.data(), password.size());
            return false;
        }
        jobs_.push_back(Job{std::move(usersFile), std::move(name), std::move(password), std::move(done)});
    }
    wake_.notify_one();
    return true;
}

void PasswordChecker::work() {
    for (;;) {
        Job job;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            // Tested before the queue, so a stop wins over jobs still waiting.
            if (stopping_) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        // The lock is released by now, so other workers and check can go on during the slow part.
        PasswordVerdict verdict = checkPassword(job.usersFile, job.name, job.password);
        sodium_memzero(job.password.data(), job.password.size());
        job.done(std::move(verdict));
    }
}

}  // namespace zp::web
