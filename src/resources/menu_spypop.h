#pragma once
// Popup "SPYPOP" of menu 129: the site list's menu.
#include "platform/menu.h"

#include <vector>

inline constexpr int ID_SITE_BROWSE = 32800;
inline constexpr int ID_SITE_ALEXA_DATA = 32801;
inline constexpr int ID_SITE_CHECK_AGAIN = 32802;
inline constexpr int ID_SITE_DELETE = 32775;
inline constexpr int ID_SITE_CLEAR_ALL = 32788;
inline constexpr int ID_SITE_SORT_SITE = 32803;
inline constexpr int ID_SITE_SORT_RANK = 32778;
inline constexpr int ID_SITE_SORT_LINKS = 32804;
inline constexpr int ID_SITE_COPY_SELECTION = 32790;
inline constexpr int ID_SITE_COPY_ALL = 32791;

const MenuDef& SpyPopMenu();
// Items greyed while the list is empty.
const std::vector<int>& SpyPopItemsNeedingRows();
// Items greyed while the list is empty or has no valid current row.
const std::vector<int>& SpyPopItemsNeedingCurrentRow();
