#pragma once
// Popup "LINKPOP" of menu 129: the link popularity page's Details menu.
#include "platform/menu.h"

inline constexpr int ID_LINKPOP_LYCOS = 32796;
inline constexpr int ID_LINKPOP_ALTAVISTA = 32797;
inline constexpr int ID_LINKPOP_GOOGLE = 32798;
inline constexpr int ID_LINKPOP_MSN = 32799;

const MenuDef& LinkPopMenu();
