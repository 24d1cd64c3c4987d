#include "platform/printing/print_layout.h"

#include <algorithm>
#include <cmath>

namespace zp {

namespace {

constexpr char kEscape = '\x1b';
constexpr int kTabColumns = 8;
// Room for rounding: a line holds exactly its columns.
constexpr double kSlack = 1e-6;

std::string_view withoutPadding(std::string_view code) {
    while (!code.empty() && code.back() == '\0') code.remove_suffix(1);
    return code;
}

class PageLayout {
public:
    explicit PageLayout(const PitchCodes& codes)
        : on_(withoutPadding(codes.compressedOn)), off_(withoutPadding(codes.compressedOff)) {}

    std::vector<PrintedPage> run(std::string_view job) {
        std::size_t at = 0;
        while (at < job.size()) at += step(job.substr(at));
        if (!page_.glyphs.empty()) pages_.push_back(std::move(page_));
        return std::move(pages_);
    }

private:
    // Takes what starts the rest of the job; returns how many bytes it was.
    std::size_t step(std::string_view rest) {
        // The longer code first, so that one that begins with the other wins.
        const bool onFirst = on_.size() >= off_.size();
        for (const std::string_view code : {onFirst ? on_ : off_, onFirst ? off_ : on_}) {
            if (!code.empty() && rest.substr(0, code.size()) == code) {
                compressed_ = code == on_;
                return code.size();
            }
        }
        const auto byte = static_cast<std::uint8_t>(rest.front());
        switch (byte) {
            case '\r': x_ = 0; return 1;
            case '\n': lineFeed(); return 1;
            case '\f': formFeed(); return 1;
            case '\t': {
                const double stop = pitch() * kTabColumns;
                x_ = (std::floor(x_ / stop + kSlack) + 1) * stop;
                return 1;
            }
            case '\b': x_ = std::max(0.0, x_ - pitch()); return 1;
            case kEscape:
                // A command letter goes with it; a control byte after it is
                // read on its own (ESC SI is SI, compressed print).
                return rest.size() > 1 && static_cast<std::uint8_t>(rest[1]) >= 0x20 ? 2 : 1;
            case ' ':
            case 0xFF: advance(); return 1;
            default: break;
        }
        if (byte < 0x20 || byte == 0x7F) return 1;
        if (x_ + pitch() > paper::kLineWidth + kSlack) lineFeed();
        page_.glyphs.push_back({line_, x_, compressed_, byte});
        pageStartedByOverflow_ = false;
        x_ += pitch();
        return 1;
    }

    double pitch() const { return compressed_ ? paper::kCompressedPitch : paper::kNormalPitch; }

    void advance() {
        if (x_ + pitch() > paper::kLineWidth + kSlack) lineFeed();
        x_ += pitch();
    }

    void lineFeed() {
        x_ = 0;
        if (++line_ < paper::kLinesPerPage) return;
        pages_.push_back(std::move(page_));
        page_ = {};
        line_ = 0;
        pageStartedByOverflow_ = true;
    }

    void formFeed() {
        x_ = 0;
        line_ = 0;
        // The paper is at the top of a new page already.
        if (pageStartedByOverflow_ && page_.glyphs.empty()) {
            pageStartedByOverflow_ = false;
            return;
        }
        pages_.push_back(std::move(page_));
        page_ = {};
    }

    std::string_view on_, off_;
    std::vector<PrintedPage> pages_;
    PrintedPage page_;
    bool compressed_ = false;
    bool pageStartedByOverflow_ = false;
    int line_ = 0;
    double x_ = 0;
};

}  // namespace

std::vector<PrintedPage> layOutPages(std::string_view job, const PitchCodes& codes) {
    return PageLayout(codes).run(job);
}

int pagesIn(std::string_view job, const PitchCodes& codes) {
    return static_cast<int>(layOutPages(job, codes).size());
}

}  // namespace zp
