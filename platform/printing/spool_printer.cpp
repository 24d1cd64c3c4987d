/*
 * Collects the bytes of a job in memory and hands them to an outside command when the job is
 * finished. A run that succeeds clears the job and may be followed by questions to the print
 * server about the queue. A run that fails goes to refused, which turns the way the command ended
 * and what it said into a PrinterNotReady and leaves the collected bytes alone, so the next finish
 * sends the same job. Messages are recognised by fixed phrases, and the order of those tests
 * decides the error number.
 */
#include "platform/printing/spool_printer.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "platform/core/environment.h"
#include "platform/core/errors.h"

namespace zp {

namespace {

// The server is asked quickly or not at all: the job's own time limit has
// gone to the job.
constexpr std::chrono::milliseconds kLongestQuestion{5'000};

bool says(std::string_view message, std::string_view words) { return message.find(words) != std::string_view::npos; }

// The first line of a message, without the program's name, "Error - " and
// the full stop: "lp: Error - The printer or class does not exist." reads
// "The printer or class does not exist".
std::string plainWords(std::string_view message) {
    message = message.substr(0, message.find('\n'));
    // Each prefix is tried once, in this order: "Error - " comes to the front only after "lp: " is
    // gone.
    for (std::string_view prefix : {std::string_view("lp: "), std::string_view("Error - ")})
        if (message.rfind(prefix, 0) == 0) message.remove_prefix(prefix.size());
    while (!message.empty() && (message.back() == '.' || message.back() == ' ' || message.back() == '\r'))
        message.remove_suffix(1);
    return std::string(message);
}

// The quoted name in `Destination "zpraw" is not accepting jobs.`
std::string quotedName(std::string_view message) {
    const auto open = message.find('"');
    if (open == std::string_view::npos) return {};
    const auto close = message.find('"', open + 1);
    if (close == std::string_view::npos) return {};
    // In the message above the quotes stand at 12 and 18, so 18 - 12 - 1 = 5 characters are taken:
    // zpraw.
    return std::string(message.substr(open + 1, close - open - 1));
}

// What follows "label" on a line of an answer, up to the line's end.
std::string valueAfter(std::string_view answer, std::string_view label) {
    const auto at = answer.find(label);
    if (at == std::string_view::npos) return {};
    std::string_view value = answer.substr(at + label.size());
    value = value.substr(0, value.find('\n'));
    while (!value.empty() && (value.back() == ' ' || value.back() == '\r')) value.remove_suffix(1);
    return std::string(value);
}

}  // namespace

// Queue and lpstat stay empty here, so a printer made from a bare command never asks the server
// and calls its destination "the default queue".
SpoolPrinter::SpoolPrinter(std::vector<std::string> command) { setup_.command = std::move(command); }

SpoolPrinter::SpoolPrinter(SpoolerSetup setup) : setup_(std::move(setup)) {}

std::vector<std::string> SpoolPrinter::defaultCommand() { return {"lp", "-s", "-o", "raw"}; }

std::vector<std::string> SpoolPrinter::queueCommand(const std::string& queue) {
    return {"lp", "-d", queue, "-s", "-o", "raw"};
}

SpoolerSetup SpoolPrinter::cupsSetup(const std::string& queue, std::chrono::milliseconds limit) {
    return {queue.empty() ? defaultCommand() : queueCommand(queue), queue, "lpstat", limit};
}

// The time-out phrases are tested first, so a message that holds phrases of both groups counts as
// a time-out. Text that matches neither group, even an empty message, counts as out of paper.
int SpoolPrinter::errorOfMessage(std::string_view message) {
    if (says(message, "not responding") || says(message, "Unable to connect") || says(message, "is not running") ||
        says(message, "timed out"))
        return errnum::deviceTimeout;
    if (says(message, "does not exist") || says(message, "No default destination") || says(message, "not found") ||
        says(message, "Unknown destination"))
        return errnum::deviceFault;
    return errnum::outOfPaper;
}

std::string SpoolPrinter::destination() const { return setup_.queue.empty() ? "the default queue" : setup_.queue; }

void SpoolPrinter::send(std::string_view bytes) { job_.append(bytes); }

CommandRun SpoolPrinter::ask(const std::vector<std::string>& arguments) const {
    if (setup_.lpstat.empty()) return {};
    std::vector<std::string> command{setup_.lpstat};
    command.insert(command.end(), arguments.begin(), arguments.end());
    // The shorter time wins: a job limit of 20 s leaves 5 s for a question, a job limit of 2 s
    // leaves 2 s.
    return runCommand(command, {}, {std::min(setup_.limit, kLongestQuestion), -1});
}

// Where the spooler looks for its server, as lpstat names it.
std::string SpoolPrinter::serverName() const {
    const CommandRun answer = ask({"-H"});
    if (answer.succeeded() && !answer.output.empty()) return answer.output.substr(0, answer.output.find('\n'));
    const std::optional<std::string> server = environmentVariable("CUPS_SERVER");
    return server && !server->empty() ? *server : "localhost";
}

// Every path ends in a throw, and finish relies on that: the lines after its call are for jobs
// that were taken. How the run ended is judged before its message, which is read only for a
// command that exited by itself with a status other than 0.
void SpoolPrinter::refused(const CommandRun& run) const {
    // Needs a command that is not empty; finish checks this before it runs anything.
    const std::string spooler = setup_.command.front();
    const std::string queue = setup_.queue;
    switch (run.end) {
        case CommandRun::End::notStarted:
            // The package hint is given only when the command is plainly "lp"; another spooler or
            // a full path gets the general wording below.
            if (run.startError == ENOENT && spooler == "lp")
                throw PrinterNotReady(errnum::deviceFault, "lp is not installed (Debian package cups-client)",
                                      "cannot start the print spooler lp: " + std::string(std::strerror(ENOENT)));
            if (run.startError == ENOENT)
                throw PrinterNotReady(errnum::deviceFault, spooler + " is not installed",
                                      "the print spooler is not started: " + run.refusal);
            if (!run.refusal.empty())
                throw PrinterNotReady(errnum::deviceFault, spooler + " is not started: " + run.refusal,
                                      "the print spooler is not started: " + run.refusal);
            throw PrinterNotReady(errnum::deviceFault, spooler + " cannot be started: " + std::strerror(run.startError),
                                  "cannot start the print spooler " + spooler + ": " + std::strerror(run.startError));
        case CommandRun::End::timedOut:
            throw PrinterNotReady(errnum::deviceTimeout,
                                  "the print server did not answer within " + secondsText(setup_.limit),
                                  "the print spooler " + spooler + " was stopped after " + secondsText(setup_.limit));
        case CommandRun::End::signalled:
            throw PrinterNotReady(errnum::deviceTimeout, spooler + " was stopped by signal " + std::to_string(run.status),
                                  "the print spooler " + spooler + " was stopped by signal " + std::to_string(run.status));
        case CommandRun::End::exited:
            break;
    }
    // A status of 0 still arrives here when the run as a whole did not count as a success.
    if (run.status == 0) {
        throw PrinterNotReady(errnum::deviceFault, spooler + " did not take the whole job",
                              "the print spooler " + spooler + " did not take the whole job");
    }
    const std::string& said = run.message;
    const std::string detail =
        "the print spooler " + spooler + " refused the job (status " + std::to_string(run.status) + "): " + said;
    // A lambda, so that the server's name is looked up, at the cost of another lpstat run, only
    // when a message needs it.
    const auto noServer = [&] {
        throw PrinterNotReady(errnum::deviceTimeout, "no print server at " + serverName(), detail);
    };
    // Tested ahead of errorOfMessage to take the queue's name from the message. That helps most
    // with the default queue, where the setup holds no name.
    if (says(said, "is not accepting jobs")) {
        const std::string name = quotedName(said);
        throw PrinterNotReady(errnum::outOfPaper, "queue " + (name.empty() ? queue : name) + " is not accepting jobs",
                              detail);
    }
    if (says(said, "No default destination")) throw PrinterNotReady(errnum::deviceFault, "no default queue", detail);
    if (says(said, "does not exist") || says(said, "Unknown destination") || says(said, "not found")) {
        // lp says so too when no server answers.
        if (!setup_.lpstat.empty() && !says(ask({"-r"}).output, "scheduler is running")) noServer();
        throw PrinterNotReady(errnum::deviceFault, queue.empty() ? "no such queue" : "no such queue: " + queue, detail);
    }
    // The device fault phrases have all thrown above, so the number is now either time-out or out
    // of paper.
    const int number = errorOfMessage(said);
    if (number == errnum::deviceTimeout) noServer();
    // A message that is only a prefix or blank, such as "lp: ", shrinks to nothing; the operator
    // then reads the exit status instead.
    const std::string words = plainWords(said);
    throw PrinterNotReady(number, words.empty() ? spooler + " ended with status " + std::to_string(run.status) : words,
                          detail);
}

Delivery SpoolPrinter::finish() {
    // Comes before the check of the command, so finishing without a job succeeds even when no
    // spooler is set up.
    if (job_.empty()) return {destination(), 0, false};
    if (setup_.command.empty())
        throw PrinterNotReady(errnum::deviceFault, "no print spooler is set up", "no print spooler is configured");
    const CommandRun run = runCommand(setup_.command, job_, {setup_.limit, -1});
    if (!run.succeeded()) refused(run);

    Delivery delivery{destination(), pagesIn(job_, pitchCodes()), false};
    // Cleared after the pages are counted from it and before the server is asked, so that no
    // trouble with the questions can send the job a second time.
    job_.clear();
    // The job is printed: what the server says about the queue only tells
    // the operator more.
    if (!setup_.lpstat.empty()) {
        if (setup_.queue.empty()) {
            const std::string name = valueAfter(ask({"-d"}).output, "system default destination: ");
            if (!name.empty()) delivery.destination = name;
        }
        // True only when a real queue name is known. If the default queue's name was not learned,
        // both sides are false and lpstat is not asked about "the default queue".
        if (delivery.destination != destination() || !setup_.queue.empty()) {
            const CommandRun state = ask({"-p", delivery.destination});
            // A question that fails leaves the queue reported as running, since the job itself was
            // taken.
            delivery.queueStopped = state.succeeded() && says(state.output, " disabled");
        }
    }
    return delivery;
}

}  // namespace zp
