#pragma once
// Today's date and time as the programs use them: "MM-DD-YYYY" and "HH:MM:SS".

#include <string>

namespace zp {

class Clock {
public:
    virtual ~Clock() = default;
    virtual std::string date() const = 0;
    virtual std::string time() const = 0;
};

// The system clock, read through the standard C time calls (so tools that
// shift a process's clock are honoured).
class SystemClock final : public Clock {
public:
    std::string date() const override;
    std::string time() const override;
};

class FixedClock final : public Clock {
public:
    FixedClock(std::string date, std::string time) : date_(std::move(date)), time_(std::move(time)) {}
    std::string date() const override { return date_; }
    std::string time() const override { return time_; }
    void set(std::string date, std::string time) { date_ = std::move(date); time_ = std::move(time); }

private:
    std::string date_;
    std::string time_;
};

}  // namespace zp
