#pragma once
// Popup "OPTIONS" of menu 129: what can be done with the keyword suggestions.
#include "platform/menu.h"

inline constexpr int ID_COPY_LIST = 32776;
inline constexpr int ID_COPY_SELECTION = 32777;
inline constexpr int ID_OPEN_ALTAVISTA = 32779;
inline constexpr int ID_OPEN_LYCOS = 32780;
inline constexpr int ID_OPEN_GOOGLE = 32781;
inline constexpr int ID_OPEN_DMOZ = 32782;
inline constexpr int ID_OPEN_YAHOO = 32783;
inline constexpr int ID_OPEN_LOOKSMART = 32784;
inline constexpr int ID_OPEN_OVERTURE = 32785;
inline constexpr int ID_OPEN_EXCITE = 32792;
inline constexpr int ID_COPY_TO_KPAD = 32793;
inline constexpr int ID_COPY_ALL_TO_KPAD = 32794;
inline constexpr int ID_OPEN_TEOMA = 32795;

const MenuDef& OptionsMenu();
// The items that act on the selected row (greyed when there is none).
bool OptionsItemNeedsSelection(int nCommand);
