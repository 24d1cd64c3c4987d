// zpscreentest: a small program on the real terminal backend, for the
// end-to-end tests and the benchmark. It draws box characters and colours,
// a menu whose bar moves with Up and Down, an input field that takes typed
// characters, and names every key it reads.
//
//   F10  quit (the terminal is given back)
//   F9   hand over to a new zpscreentest, which takes over the picture
//   F8   throw an exception nobody catches
//   F7   switch the terminal's keypad to application mode
//
// Options: --generation N and --from FILE (the picture handed over) are set
// by a hand-over; --quiet leaves out the line that names each key, so that
// the benchmark sees only what a field and a menu cost.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/terminal/key_decoder.h"
#include "platform/terminal/screen.h"
#include "platform/terminal/terminal.h"

namespace {

using namespace zp;

constexpr int kMenuTop = 5;
constexpr int kMenuLeft = 50;
constexpr int kMenuWidth = 20;
const std::vector<std::string> kMenuItems = {"Store control", "System options", "Polling", "File reset", "Quit"};
constexpr int kFieldRow = 22;
constexpr int kFieldCol = 20;
constexpr int kFieldLength = 30;

std::string keyName(const Key& key) {
    struct Named {
        const Key& key;
        const char* name;
    };
    const Named named[] = {
        {keys::F1, "F1"}, {keys::F2, "F2"}, {pc_keys::F3, "F3"}, {pc_keys::F4, "F4"}, {pc_keys::F5, "F5"},
        {pc_keys::F6, "F6"}, {pc_keys::F7, "F7"}, {pc_keys::F8, "F8"}, {pc_keys::F9, "F9"}, {pc_keys::F10, "F10"},
        {keys::Up, "Up"}, {keys::Down, "Down"}, {keys::Left, "Left"}, {keys::Right, "Right"},
        {keys::PgUp, "PgUp"}, {keys::PgDn, "PgDn"}, {keys::Home, "Home"}, {keys::End, "End"},
        {keys::Enter, "Enter"}, {keys::Backspace, "Backspace"}, {keys::Esc, "Esc"}, {keys::Tab, "Tab"},
        {pc_keys::Insert, "Insert"}, {pc_keys::Delete, "Delete"}, {pc_keys::ShiftTab, "ShiftTab"},
    };
    for (const auto& n : named) {
        if (key == n.key) return n.name;
    }
    if (key.size() == 2 && key[0] == '\0') return "scan " + std::to_string(static_cast<unsigned char>(key[1]));
    if (key.size() == 1) {
        auto c = static_cast<unsigned char>(key[0]);
        if (c >= 32) return "char " + std::to_string(c) + " \"" + key + "\"";
        return "control " + std::to_string(c);
    }
    return "other";
}

void drawBox(Screen& screen, int top, int left, int bottom, int right) {
    screen.setCell(top, left, {201, screen.printAttribute()});
    screen.setCell(top, right, {187, screen.printAttribute()});
    screen.setCell(bottom, left, {200, screen.printAttribute()});
    screen.setCell(bottom, right, {188, screen.printAttribute()});
    for (int c = left + 1; c < right; ++c) {
        screen.setCell(top, c, {205, screen.printAttribute()});
        screen.setCell(bottom, c, {205, screen.printAttribute()});
    }
    for (int r = top + 1; r < bottom; ++r) {
        screen.setCell(r, left, {186, screen.printAttribute()});
        screen.setCell(r, right, {186, screen.printAttribute()});
    }
}

void drawMenuLine(Screen& screen, int index, bool bar) {
    screen.color(bar ? 15 : 7, bar ? 1 : 0);
    std::string text = " " + kMenuItems[index];
    text.resize(kMenuWidth, ' ');
    screen.printAt(kMenuTop + 1 + index, kMenuLeft + 1, text);
}

void drawPicture(Screen& screen, int generation) {
    screen.color(7, 0);
    screen.clear();
    screen.color(14, 1);
    screen.printAt(1, 1, std::string(80, ' '));
    screen.printAt(1, 30, "ZP SCREEN PROBE");
    screen.color(7, 0);
    drawBox(screen, 3, 2, 12, 40);
    screen.printAt(4, 4, "Box: ");
    std::string glyphs = {static_cast<char>(218), static_cast<char>(196), static_cast<char>(191),
                          static_cast<char>(179), static_cast<char>(192), static_cast<char>(217),
                          ' ', static_cast<char>(254), ' ', static_cast<char>(17), ' ',
                          static_cast<char>(24), static_cast<char>(25), ' ', static_cast<char>(130),
                          static_cast<char>(176), static_cast<char>(177), static_cast<char>(178)};
    screen.print(glyphs);
    screen.printAt(6, 4, "Colours:");
    for (int fg = 0; fg < 16; ++fg) {
        screen.color(fg, fg == 0 ? 7 : 0);
        screen.printAt(7, 4 + fg * 2, std::string(1, "0123456789ABCDEF"[fg]));
    }
    for (int bg = 0; bg < 8; ++bg) {
        screen.color(bg == 7 ? 0 : 15, bg);
        screen.printAt(8, 4 + bg * 4, " " + std::to_string(bg) + " ");
    }
    screen.color(7 + 16, 0);
    screen.printAt(10, 4, "BLINKING");
    screen.color(7, 0);
    screen.printAt(10, 14, "Generation " + std::to_string(generation));

    screen.color(11, 0);
    drawBox(screen, kMenuTop, kMenuLeft, kMenuTop + static_cast<int>(kMenuItems.size()) + 1, kMenuLeft + kMenuWidth + 1);
    for (int i = 0; i < static_cast<int>(kMenuItems.size()); ++i) drawMenuLine(screen, i, i == 0);

    screen.color(7, 0);
    screen.printAt(kFieldRow, 2, "Type here:");
    screen.color(0, 7);
    screen.printAt(kFieldRow, kFieldCol, std::string(kFieldLength, '.'));
    screen.color(7, 0);
    screen.printAt(24, 2, "F10 quit  F9 hand over  F8 fail  F7 keypad mode");
}

struct Snapshot {
    std::vector<std::uint8_t> memory;
    int row = 1;
    int col = 1;
    bool visible = true;
};

void writeSnapshot(const std::string& path, const Screen& screen) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(screen.memory().data()), static_cast<std::streamsize>(screen.memory().size()));
    out << screen.cursorRow() << ' ' << screen.cursorCol() << ' ' << (screen.cursorVisible() ? 1 : 0) << '\n';
    if (!out) throw std::runtime_error("cannot write the picture to " + path);
}

std::optional<Screen> readSnapshot(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    Screen screen;
    std::span<std::uint8_t> memory = screen.memory();
    in.read(reinterpret_cast<char*>(memory.data()), static_cast<std::streamsize>(memory.size()));
    int row = 1, col = 1, visible = 1;
    in >> row >> col >> visible;
    if (!in) return std::nullopt;
    screen.locate(row, col);
    screen.showCursor(visible != 0);
    return screen;
}

int run(int argc, char** argv) {
    int generation = 1;
    std::string from;
    bool quiet = false;
    constexpr const char* usage = "usage: zpscreentest [--quiet] [--generation N --from FILE] | --help | --version\n";
    for (int i = 1; i < argc; ++i) {
        std::string option = argv[i];
        if (option == "--help" && argc == 2) {
            std::printf("%s\nA small program on the suite's terminal backend, for its end-to-end tests\n"
                        "and the benchmark: box characters, colours, a menu, an input field and the\n"
                        "name of every key read. F10 quits.\n",
                        usage);
            return 0;
        }
        if (option == "--version" && argc == 2) {
            std::printf("zpscreentest (%s)\n", ZP_BUILD_FLAVOUR);
            return 0;
        }
        if (option == "--quiet") {
            quiet = true;
        } else if (option == "--generation" && i + 1 < argc) {
            generation = std::atoi(argv[++i]);
        } else if (option == "--from" && i + 1 < argc) {
            from = argv[++i];
        } else {
            std::fprintf(stderr, "zpscreentest: unknown option %s\n%s", option.c_str(), usage);
            return 2;
        }
    }

    std::optional<Screen> shown;
    if (!from.empty()) {
        shown = readSnapshot(from);
        std::remove(from.c_str());
    }
    Screen screen = shown ? *shown : Screen();
    std::unique_ptr<Terminal> terminal;
    try {
        terminal = Terminal::open(screen, shown ? &*shown : nullptr);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "zpscreentest: %s\n", error.what());
        return 2;
    }

    int bar = 0;
    std::string field;
    if (shown) {
        // Taken over: only the generation changes.
        screen.color(7, 0);
        screen.printAt(10, 14, "Generation " + std::to_string(generation));
    } else {
        drawPicture(screen, generation);
        if (!quiet) screen.printAt(20, 2, "Last key: (none)");
    }
    screen.locate(kFieldRow, kFieldCol);

    Keyboard& keyboard = terminal->keyboard();
    for (;;) {
        Key key = keyboard.waitKey();
        if (!quiet) {
            screen.color(7, 0);
            std::string line = "Last key: " + keyName(key);
            line.resize(60, ' ');
            screen.printAt(20, 2, line);
        }
        if (key == pc_keys::F10) break;
        if (key == pc_keys::F8) throw std::runtime_error("the probe was asked to fail");
        if (key == pc_keys::F7) {
            terminal->display().show(screen);
            [[maybe_unused]] ssize_t n = ::write(STDOUT_FILENO, "\x1b=", 2);
            continue;
        }
        if (key == pc_keys::F9) {
            const char* tmp = std::getenv("TMPDIR");
            std::string path = std::string(tmp && *tmp ? tmp : "/tmp") + "/zpscreentest-" + std::to_string(::getpid()) + ".scr";
            screen.locate(kFieldRow, kFieldCol + static_cast<int>(field.size()));
            terminal->display().show(screen);
            writeSnapshot(path, screen);
            terminal->prepareHandOver();
            std::string next = std::to_string(generation + 1);
            ::execl("/proc/self/exe", argv[0], "--generation", next.c_str(), "--from", path.c_str(),
                    quiet ? "--quiet" : nullptr, nullptr);
            terminal->restore();
            std::perror("zpscreentest: cannot start the next program");
            return 3;
        }
        if (key == keys::Up || key == keys::Down) {
            int next = key == keys::Up ? bar - 1 : bar + 1;
            if (next >= 0 && next < static_cast<int>(kMenuItems.size())) {
                drawMenuLine(screen, bar, false);
                drawMenuLine(screen, next, true);
                bar = next;
            }
        } else if (key == keys::Backspace && !field.empty()) {
            field.pop_back();
            screen.color(0, 7);
            screen.printAt(kFieldRow, kFieldCol + static_cast<int>(field.size()), ".");
        } else if (key.size() == 1 && static_cast<unsigned char>(key[0]) >= 32 &&
                   static_cast<int>(field.size()) < kFieldLength) {
            screen.color(0, 7);
            screen.printAt(kFieldRow, kFieldCol + static_cast<int>(field.size()), key);
            field += key;
        }
        screen.locate(kFieldRow, kFieldCol + std::min(static_cast<int>(field.size()), kFieldLength - 1));
    }
    terminal->restore();
    std::printf("zpscreentest: done\n");
    return 0;
}

}  // namespace

int main(int argc, char** argv) { return run(argc, argv); }
