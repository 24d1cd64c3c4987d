/* The floor of the benchmark: a bare ncursesw program with what the suite's
 * screens have, a framed menu whose bar moves with Up and Down and an input
 * field, nothing else. F9 replaces the process with a new copy of itself
 * (a hand-over), F10 quits.
 *
 * Built by bench/run.sh: cc -O2 floor.c $(pkg-config --cflags --libs ncursesw)
 */
#define _XOPEN_SOURCE_EXTENDED 1
#include <curses.h>
#include <locale.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

static const char *items[] = {"Store control", "System options", "Polling", "File reset", "Quit"};
enum { ITEMS = 5, TOP = 5, LEFT = 50, WIDTH = 20, FIELD_ROW = 21, FIELD_COL = 19, FIELD_LENGTH = 30 };

static void menu_line(int index, int bar) {
    attrset(bar ? COLOR_PAIR(2) | A_BOLD : COLOR_PAIR(1));
    mvprintw(TOP + index, LEFT, " %-*s", WIDTH - 1, items[index]);
}

int main(int argc, char **argv) {
    int second = argc > 1 && strcmp(argv[1], "--second") == 0;
    setlocale(LC_ALL, "");
    initscr();
    raw();
    noecho();
    keypad(stdscr, TRUE);
    set_escdelay(50);
    start_color();
    init_pair(1, COLOR_WHITE, COLOR_BLACK);
    init_pair(2, COLOR_WHITE, COLOR_BLUE);
    init_pair(3, COLOR_BLACK, COLOR_WHITE);
    init_pair(4, COLOR_YELLOW, COLOR_BLUE);

    attrset(COLOR_PAIR(4) | A_BOLD);
    mvprintw(0, 0, "%-80s", "");
    mvprintw(0, 30, "FLOOR PROGRAM%s", second ? " (second)" : "");
    attrset(COLOR_PAIR(1) | A_BOLD);
    mvaddch(TOP - 1, LEFT - 1, ACS_ULCORNER);
    mvhline(TOP - 1, LEFT, ACS_HLINE, WIDTH);
    mvaddch(TOP - 1, LEFT + WIDTH, ACS_URCORNER);
    mvvline(TOP, LEFT - 1, ACS_VLINE, ITEMS);
    mvvline(TOP, LEFT + WIDTH, ACS_VLINE, ITEMS);
    mvaddch(TOP + ITEMS, LEFT - 1, ACS_LLCORNER);
    mvhline(TOP + ITEMS, LEFT, ACS_HLINE, WIDTH);
    mvaddch(TOP + ITEMS, LEFT + WIDTH, ACS_LRCORNER);
    for (int i = 0; i < ITEMS; ++i) menu_line(i, i == 0);
    attrset(COLOR_PAIR(1));
    mvprintw(FIELD_ROW, 1, "Type here:");
    attrset(COLOR_PAIR(3));
    mvprintw(FIELD_ROW, FIELD_COL, "%.*s", FIELD_LENGTH, "..............................");
    attrset(COLOR_PAIR(1));
    mvprintw(23, 1, "F10 quit  F9 hand over");
    move(FIELD_ROW, FIELD_COL);

    int bar = 0, length = 0;
    for (;;) {
        int key = getch();
        if (key == KEY_F(10)) break;
        if (key == KEY_F(9)) {
            def_prog_mode();
            fflush(stdout);
            execl("/proc/self/exe", argv[0], "--second", (char *)NULL);
            break;
        }
        if ((key == KEY_UP && bar > 0) || (key == KEY_DOWN && bar < ITEMS - 1)) {
            menu_line(bar, 0);
            bar += key == KEY_UP ? -1 : 1;
            menu_line(bar, 1);
        } else if (key >= 32 && key < 127 && length < FIELD_LENGTH) {
            attrset(COLOR_PAIR(3));
            mvaddch(FIELD_ROW, FIELD_COL + length, (chtype)key);
            ++length;
        }
        move(FIELD_ROW, FIELD_COL + (length < FIELD_LENGTH ? length : FIELD_LENGTH - 1));
    }
    endwin();
    return 0;
}
