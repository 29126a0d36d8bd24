#pragma once
// Where the Live map puts things: the seed in the middle, its groups as spokes, their
// keywords as leaves at the rim, each leaf sized by its weight (demand, else score). Only so
// many leaves stay readable: each group shows its heaviest ones in its share of the circle and
// a "+N more" leaf for the rest, and groups past the spokes a circle holds become one
// "N more groups" spoke. Plain C++, any thread; the page draws the nodes (live_map.h).
#include <cstddef>
#include <string>
#include <vector>

struct CLiveMapLeafIn {
    std::string text;
    double weight = 0; // any non-negative figure; heavier leaves are drawn larger
};

struct CLiveMapGroupIn {
    std::string name;
    std::vector<CLiveMapLeafIn> leaves;
};

struct CLiveMapNode {
    enum class EKind { Seed, Group, Leaf, More };
    EKind kind = EKind::Leaf;
    std::string text;
    double x = 0, y = 0; // in [-1, 1], the seed at 0, 0
    double radius = 0;   // of the dot, in the same units
    int group = -1;      // index into the groups shown (colour); -1 for the seed
    int parent = -1;     // the node it hangs from; -1 for the seed
    size_t count = 0;    // Group: its keywords; More: the keywords (or groups) it stands for
};

struct CLiveMapLayout {
    std::vector<CLiveMapNode> nodes;
    size_t groupsShown = 0;
    size_t leavesShown = 0;
};

inline constexpr size_t kLiveMapMaxLeaves = 100;
inline constexpr size_t kLiveMapMaxGroups = 16;

CLiveMapLayout LayOutLiveMap(const std::string& seed, std::vector<CLiveMapGroupIn> groups,
                             size_t maxLeaves = kLiveMapMaxLeaves,
                             size_t maxGroups = kLiveMapMaxGroups);
