#pragma once
// Stand-ins for the suite's programs that are not part of this system: the
// main menu ZP0000 and the programs zp0ed, zp0sfcn and zp0pw. They are small
// on purpose: each shows what it was given and hands back.

#include <string>
#include <vector>

#include "library/context.h"
#include "library/startup.h"

namespace zp::outside {

inline const ProgramIdentity kMainMenuIdentity{"ZP0000", "stand-in"};
inline const ProgramIdentity kEditorIdentity{"zp0ed", "stand-in"};
inline const ProgramIdentity kCrossReferenceIdentity{"zp0sfcn", "stand-in"};
inline const ProgramIdentity kNoStoresIdentity{"zp0pw", "stand-in"};

// One line of the main menu: the program it starts and the function code it
// hands that program. A function whose program or screen is not built yet
// is listed all the same; choosing it says so on the menu instead.
struct MenuFunction {
    std::string label;
    std::string program;  // appended to programPath
    int functionCode;
    bool built;
};

// The functions of this system's four programs, in menu order.
const std::vector<MenuFunction>& menuFunctions();

// Where the main menu keeps, across the hand-overs, the item chosen last:
// the number slot at offset 88 of the common block, which the programs of
// this system pass on unchanged and never use. The suite's start-up makes
// it 0, so a new run starts on the first item.
inline constexpr int kLastChoiceSlot = 88;

// The main menu: a title, the current store and a menu of the functions;
// "Select store" while the store directory lists stores; "Quit to the shell"
// (also the exit key). The bar starts on the item chosen last. Choosing a
// function sets functionCode and hands over; choosing one not built yet
// says so below the menu and offers it again.
HandOver mainMenu(ProgramContext& ctx);

// zp0ed: names the file it was given in editFileName, waits for a key and
// returns to the main menu.
HandOver editor(ProgramContext& ctx);
// zp0sfcn: shows functionCode and returnProgram, waits for a key and hands
// over to programPath + returnProgram (the main menu when that is empty).
HandOver terminalCrossReference(ProgramContext& ctx);
// zp0pw: "No valid stores in system....", then Q quits to the shell and any
// other key returns to the main menu.
HandOver noValidStores(ProgramContext& ctx);

}  // namespace zp::outside
